# Read by cpack before it makes a package. A Debian package installs under /usr, and the build must
# have been configured for that prefix: the window opens the README at the address it was built
# with.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "A Debian package installs under /usr, and this build was configured for "
        "${CPACK_PACKAGING_INSTALL_PREFIX}: configure it with -DCMAKE_INSTALL_PREFIX=/usr")
endif()
