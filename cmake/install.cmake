# Installation and packaging rules.
#
# The program keeps its note in the working directory and finds its sounds
# there, so what goes on PATH is a launcher that changes into a per-user folder
# first; the program itself lives out of PATH, in libexec.

set(VERGAS_APP_ID org.example.vergas)
set(VERGAS_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/vergas)
set(VERGAS_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vergas)

install(TARGETS vergas RUNTIME DESTINATION ${VERGAS_PROGRAM_DIR})
install(FILES ${VERGAS_SOUNDS} DESTINATION ${VERGAS_DATA_DIR})

# The launcher finds the program and the sounds relative to its own folder,
# so the tree works wherever it is installed or staged.
foreach(dir BINDIR LIBEXECDIR DATADIR)
    GNUInstallDirs_get_absolute_install_dir(full_${dir} CMAKE_INSTALL_${dir} ${dir})
endforeach()
file(RELATIVE_PATH VERGAS_BIN_TO_PROGRAM ${full_BINDIR} ${full_LIBEXECDIR}/vergas/vergas)
file(RELATIVE_PATH VERGAS_BIN_TO_DATA ${full_BINDIR} ${full_DATADIR}/vergas)
configure_file(packaging/vergas-launch.sh.in vergas-launch @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/vergas-launch
    DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME vergas)

install(FILES packaging/${VERGAS_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${VERGAS_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES icons/vergas-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME vergas.png)
endforeach()
install(FILES icons/vergas.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(FILES packaging/vergas.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package is built from debian/ by dpkg-buildpackage
# (scripts/build-deb.sh), which adds the licence and the changelog.
