# Packages, made with CPack:
#   cmake --workflow --preset package           Debian package (.deb)
#   cmake --workflow --preset package-windows   .zip for Windows
# Each package takes its files from an install component of its own,
# excluded from a plain `cmake --install`, which still installs the binary and
# the manual as they are.

set(CPACK_PACKAGE_NAME pelcrop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The pelcrop developers")
set(PELCROP_PACKAGE_MAINTAINER "The pelcrop developers <pelcrop@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trim the blank rows of monochrome Bit Image Data images")
# Lines as they appear in the package's description, at most 79 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "pelcrop reads a monochrome raster image in the Bit Image Data format"
    "(.bid), drops the blank rows at its top and bottom, then cuts a number of"
    "rows from both ends or adds margin rows, and writes a new file."
    ""
    "It is meant for scripts and batch jobs over many scanned or rendered"
    "images: every outcome is one exit status and at most one message, and a"
    "failed run never leaves a damaged file behind. The binary is linked"
    "statically, so that starting it once a file costs little.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Directories that the install creates get 0755 whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")

if(WIN32)
    # pelcrop.exe with the README and the licence, at the top of one folder.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME pelcrop-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};pelcrop;zip;/")
    install(TARGETS pelcrop RUNTIME DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
    install(FILES README.md LICENSE DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
else()
    # The layout Debian expects: the binary in /usr/bin, the manual compressed
    # with gzip -9n (no name, no time stamp, so the package is reproducible),
    # and the copyright file and changelog in /usr/share/doc/pelcrop.
    set(CPACK_GENERATOR DEB)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};pelcrop;deb;/")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELCROP_PACKAGE_MAINTAINER}")
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # Cross builds are packaged for the processor they were built for; a
    # native build takes what dpkg --print-architecture says.
    if(CMAKE_CROSSCOMPILING)
        set(deb_architectures aarch64 arm64 s390x s390x i686 i386 x86_64 amd64)
        list(FIND deb_architectures "${CMAKE_SYSTEM_PROCESSOR}" i)
        if(i GREATER_EQUAL 0)
            math(EXPR i "${i} + 1")
            list(GET deb_architectures ${i} CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
        endif()
    endif()

    set(staging ${CMAKE_CURRENT_BINARY_DIR}/packaging)
    find_program(PELCROP_GZIP gzip REQUIRED)

    # Debian's machine-readable copyright file, made from LICENSE: its first
    # line is the copyright notice, the rest is the licence text.
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE licence_lines)
    list(POP_FRONT licence_lines notice)
    string(REGEX REPLACE "^Copyright \\(c\\) " "" notice "${notice}")
    set(licence_text "")
    set(blank TRUE)
    foreach(line IN LISTS licence_lines)
        if(line STREQUAL "")
            set(blank TRUE)
        elseif(blank)
            if(NOT licence_text STREQUAL "")
                string(APPEND licence_text "\n .")
            endif()
            string(APPEND licence_text "\n ${line}")
            set(blank FALSE)
        else()
            string(APPEND licence_text "\n ${line}")
        endif()
    endforeach()
    file(WRITE ${staging}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: pelcrop

Files: *
Copyright: ${notice}
License: ISC${licence_text}
")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)

    # The manual and the changelog are compressed when the package is made.
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog latest LIMIT_COUNT 1)
    if(NOT latest MATCHES "^pelcrop \\(${PROJECT_VERSION}\\) ")
        message(WARNING "packaging/changelog has no entry for ${PROJECT_VERSION} at the top")
    endif()
    foreach(pair "man/pelcrop.1;pelcrop.1.gz" "packaging/changelog;changelog.gz")
        list(GET pair 0 source)
        list(GET pair 1 target)
        install(CODE "execute_process(
            COMMAND \"${PELCROP_GZIP}\" -9n -c \"${CMAKE_CURRENT_SOURCE_DIR}/${source}\"
            OUTPUT_FILE \"${staging}/${target}\" COMMAND_ERROR_IS_FATAL ANY)"
            COMPONENT deb EXCLUDE_FROM_ALL)
    endforeach()

    install(TARGETS pelcrop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT deb EXCLUDE_FROM_ALL)
    install(FILES ${staging}/pelcrop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT deb EXCLUDE_FROM_ALL)
    install(FILES ${staging}/copyright ${staging}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
            COMPONENT deb EXCLUDE_FROM_ALL)
    install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME pelcrop COMPONENT deb EXCLUDE_FROM_ALL)
endif()

include(CPack)
