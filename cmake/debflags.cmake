# Debian's hardening flags, as dpkg-buildflags gives them to a package build:
# _FORTIFY_SOURCE, the strong stack protector, format checks, PIE, and full
# RELRO with immediate binding (hardening=+all adds bindnow to the defaults,
# as debian/rules asks for the package).
find_program(VERGAS_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${VERGAS_DPKG_BUILDFLAGS} --get ${flags}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE VERGAS_DEB_${flags}
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
message(STATUS "dpkg-buildflags: ${VERGAS_DEB_CPPFLAGS} ${VERGAS_DEB_CXXFLAGS} | ${VERGAS_DEB_LDFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${VERGAS_DEB_CPPFLAGS} ${VERGAS_DEB_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${VERGAS_DEB_LDFLAGS}")
