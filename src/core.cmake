# The core: grids, generation phases, renderers, colours, surfaces, bitmaps and the
# random source, and above them one make-map run and the sequence of a seed's maps
# (orvalis_make_map). Standard library only: it links no Qt, so a Qt include here fails to
# build. Included by src/CMakeLists.txt and by the WebAssembly build (web/), so that
# both compile the same list.

# orvalis_exact_floats(target): every height the target works out is rounded where
# the rules say so. No multiply and add may be fused into one rounding, which GCC
# would otherwise do wherever a function may use FMA (the AVX-512 builds, or any
# -march that has it). Defined here for every target of the project that needs it.
function(orvalis_exact_floats target)
    target_compile_options(${target} PRIVATE -ffp-contract=off)
endfunction()

add_library(orvalis_core STATIC
    ${CMAKE_CURRENT_LIST_DIR}/simd/dispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/bitmap_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/random_source.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/surface.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/thread_buffers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/scarce_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/map/shape_island.cpp
    ${CMAKE_CURRENT_LIST_DIR}/map/scatter_bumps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/map/trace_rivers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/map/smooth_and_carve.cpp
    ${CMAKE_CURRENT_LIST_DIR}/map/find_peaks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render/draw_color_map.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render/draw_mono_map.cpp
)
target_include_directories(orvalis_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_features(orvalis_core PUBLIC cxx_std_20)
orvalis_exact_floats(orvalis_core)

# One make-map run (MakeMap and its halves) and the sequence of a seed's maps: the
# phases and both pictures in their order, above map/ and render/, which never
# include it.
add_library(orvalis_make_map STATIC
    ${CMAKE_CURRENT_LIST_DIR}/make_map/make_map.cpp
    ${CMAKE_CURRENT_LIST_DIR}/make_map/map_sequence.cpp
)
target_link_libraries(orvalis_make_map PUBLIC orvalis_core)
orvalis_exact_floats(orvalis_make_map)

# Above the core, and on the standard library alone as well: the map at an export size,
# its heights resampled, its masks and the layers of a terrain (land, river coverage,
# splat weights, normals), which the file output and the page both encode.
add_library(orvalis_terrain STATIC
    ${CMAKE_CURRENT_LIST_DIR}/terrain/export_samples.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terrain/terrain_layers.cpp
)
target_link_libraries(orvalis_terrain PUBLIC orvalis_core)
orvalis_exact_floats(orvalis_terrain)
