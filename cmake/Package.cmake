# The Linux package: `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr makes
# qinghe_<version>-1_<arch>.deb of what the install rules put under the prefix (the programs, their
# manual pages, the desktop entry, icon and AppStream data, the shell completions and the README);
# packaging/make-deb.sh does all of it. The window opens the README at the address it was built
# with, hence the prefix.
if(WIN32)
    return()
endif()

# A manual page from packaging/linux/<name>.1.in (the version and the documentation folder filled
# in), installed compressed into section 1 as Debian keeps them. <page> is set to the uncompressed
# page in the build tree, for the tests.
function(qinghe_manual_page name page)
    find_program(GZIP gzip REQUIRED)
    set(made ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/${name}.1.in ${made} @ONLY)
    add_custom_command(OUTPUT ${made}.gz
        COMMAND ${GZIP} -9nkf ${made}
        DEPENDS ${made}
        COMMENT "Compressing the manual page ${name}.1")
    add_custom_target(${name}-manual ALL DEPENDS ${made}.gz)
    install(FILES ${made}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set(${page} ${made} PARENT_SCOPE)
endfunction()

set(CPACK_PACKAGE_NAME qinghe)
set(CPACK_PACKAGE_VENDOR "青禾")
set(CPACK_PACKAGE_CONTACT "Qinghe maintainers <qinghe@example.org>"
    CACHE STRING "The package's maintainer, as Debian writes one: name <address>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The libraries come from the programs (dpkg-shlibdeps); what they load at run time is named:
# Qt's platform plugins, without which the window cannot show.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# Qt's own buttons and dialogs in Chinese, and a face for the window's Chinese text.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland, bash-completion")
# The synopsis, and the long description under it, where Debian's control file takes a "." for an
# empty line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert the encoding of many text files, and Simplified/Traditional Chinese")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Converts the character encoding of many text files in one run: ANSI (GBK,
code page 936), UTF-8, UTF-16 LE and UTF-16 BE, and on the command line also
GB18030 and Big5; optionally converts Chinese text between Simplified script,
Traditional script and Big5. Each file ends either as it was or completely
converted; a file that cannot be converted safely is left untouched and
reported. The package holds the window (qinghe) and the command line
(qinghe-cli).
.
青禾·文件编码转换器：批量转换文本文件的编码（ANSI 即 GBK、UTF-8、UTF-16，
命令行还有 GB18030 和 Big5），可同时做简体、繁体与 Big5 之间的转换。每个文件
要么完整转换，要么保持原样；无法安全转换的文件不写入，并逐一报告。包含窗口程序
qinghe 和命令行程序 qinghe-cli。")
# The prefix is checked when the package is made.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/linux/cpack-check.cmake)
include(CPack)
