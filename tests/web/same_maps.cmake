# The WebAssembly build's maps against the native build's, run as
#   cmake -DNATIVE=<map_digests> -DNODE=<node> -DWASM=<web_map_digests.js> -P same_maps.cmake
# The native program runs once on each build of the fast code the processor has.
execute_process(COMMAND ${NODE} --no-experimental-fetch ${WASM}
    OUTPUT_VARIABLE wasm RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR wasm STREQUAL "")
    message(FATAL_ERROR "the WebAssembly digests did not run: ${status}")
endif()
foreach(build baseline avx2 avx512)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ORVALIS_CODE_PATH=${build} ${NATIVE}
        OUTPUT_VARIABLE native RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the native digests (${build}) did not run: ${status}")
    endif()
    if(NOT wasm STREQUAL native)
        message(FATAL_ERROR "WebAssembly:\n${wasm}\nnative, ${build} or the highest below it:\n${native}")
    endif()
endforeach()
message(STATUS "the same grids, pictures and draws as every native build:\n${wasm}")
