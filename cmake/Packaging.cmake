# The Debian package: from a Release build, `cpack -G DEB` writes
# orvalis_<version>_amd64.deb. Its dependencies come from the programs' shared
# libraries (dpkg-shlibdeps, from dpkg-dev), plus the Japanese font the buttons need and
# the Python that the module is built for, with NumPy, whose arrays it returns.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalis)
set(CPACK_PACKAGE_VENDOR "The Orvalis developers")
set(CPACK_PACKAGE_CONTACT "The Orvalis developers <orvalis@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "random island maps in a window and on the command line")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-noto-cjk)
# Without bash-completion nothing loads the tool's completion.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
if(ORVALIS_BUILD_PYTHON)
    # The module's file name carries the interpreter's version (cpython-311): it loads
    # in that minor release of python3 only.
    math(EXPR python_next_minor "${ORVALIS_PYTHON_MINOR} + 1")
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
        ", python3 (>= ${ORVALIS_PYTHON_MAJOR}.${ORVALIS_PYTHON_MINOR})"
        ", python3 (<< ${ORVALIS_PYTHON_MAJOR}.${python_next_minor})"
        ", python3-numpy")
endif()
# The extended description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvalis makes a new random island with each click: a cone-shaped island
roughened by random bumps, rivers traced towards the sea, valleys carved along
them and mountain peaks. Each island is drawn as a colour map and as a black
and white map, and either can be saved as a bitmap.

The orvalis-cli tool makes the same maps without a window, many at once or
again from their seed, with heightmaps beside them, and the orvalis Python
module returns them as NumPy arrays, one map or thousands on threads.

Orvalis is released under the MIT licence.")

# CPack's strip keeps the compilers' .comment sections, which Debian strips from every
# program (as dh_strip does); they name only the compiler that made the file.
if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy (binutils) is missing")
endif()
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program orvalis orvalis-cli)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

include(CPack)
