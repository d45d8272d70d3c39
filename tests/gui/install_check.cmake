# Installs the project into a scratch prefix and checks what lands there: the window
# and the tool, a .desktop entry that desktop-file-validate passes without a single
# remark, and the icon in the hicolor theme.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -DVALIDATE=... -DBINDIR=... -DDATADIR=... -P
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(desktop_entry "${PREFIX}/${DATADIR}/applications/orvalis.desktop")
foreach(installed
        "${PREFIX}/${BINDIR}/orvalis"
        "${PREFIX}/${BINDIR}/orvalis-cli"
        "${desktop_entry}"
        "${PREFIX}/${DATADIR}/icons/hicolor/32x32/apps/orvalis.xpm")
    if(NOT EXISTS "${installed}")
        message(FATAL_ERROR "not installed: ${installed}")
    endif()
endforeach()

if(NOT VALIDATE)
    message(FATAL_ERROR "desktop-file-validate is missing; scripts/setup.sh installs it")
endif()
execute_process(COMMAND "${VALIDATE}" "${desktop_entry}"
    RESULT_VARIABLE result OUTPUT_VARIABLE remarks ERROR_VARIABLE remarks)
if(NOT result EQUAL 0 OR NOT remarks STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${remarks}")
endif()
