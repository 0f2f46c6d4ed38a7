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
foreach(size 16 32 48 64 128 256)
    install(FILES icons/vergas-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME vergas.png)
endforeach()
install(FILES icons/vergas.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# What Debian asks of every package beside the program: the licence, a
# changelog and a manual page, the latter two compressed without a timestamp.
find_program(VERGAS_GZIP gzip REQUIRED)
foreach(doc changelog vergas.1)
    add_custom_command(OUTPUT ${doc}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${doc} ${doc}
        COMMAND ${VERGAS_GZIP} -9nf ${doc}
        DEPENDS packaging/${doc}
        VERBATIM)
endforeach()
add_custom_target(vergas_docs ALL DEPENDS changelog.gz vergas.1.gz)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vergas.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian package: `cpack -G DEB` in a build configured with
# -DVERGAS_DEB_BUILDFLAGS=ON (scripts/build-deb.sh).
set(CPACK_PACKAGE_NAME vergas)
set(CPACK_PACKAGE_VENDOR "Vergas developers")
set(CPACK_PACKAGE_CONTACT "Vergas developers <vergas@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touch-typing tutor with a Russian interface")
set(CPACK_PACKAGE_HOMEPAGE_URL https://vergas.example.org/)
set(CPACK_PACKAGE_INSTALL_DIRECTORY vergas)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "VERGAS-E teaches blind ten-finger typing on the Latin keyboard through a
fixed course of ten stages and 59 exercises. A thirty-minute lesson ends
with the average speed in characters per minute and a verdict; a one- or
five-minute speed test measures raw speed, and a second window shows which
finger serves each key taught so far.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not found by the library scan: the sound libraries, which the program opens
# only at its first sound (from the versions that have the functions it uses),
# the face the window font is mapped to, and Qt's own translations, which put
# its menus and buttons into the desktop's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libasound2 (>= 1.0.16), libsndfile1 (>= 1.0.20), fonts-liberation, qt6-translations-l10n")
# libasound2-plugins lets the sounds reach PulseAudio or PipeWire through
# ALSA's default device; qt6-wayland makes the program a native client of a
# Wayland session. Without either it still runs (silently; through XWayland),
# so neither is forced on an X11-only or soundless machine.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins, qt6-wayland")

set(CPACK_VERGAS_DEB_BUILDFLAGS ${VERGAS_DEB_BUILDFLAGS})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack-project.cmake)

include(CPack)
