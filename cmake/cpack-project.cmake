# Read by cpack: a Debian package is made only from a build that took
# Debian's hardening flags.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_VERGAS_DEB_BUILDFLAGS)
    message(FATAL_ERROR "A Debian package needs the hardening flags: configure the build "
                        "with -DVERGAS_DEB_BUILDFLAGS=ON (scripts/build-deb.sh does).")
endif()
