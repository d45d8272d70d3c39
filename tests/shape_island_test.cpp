#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "map/phases.h"

namespace orvalis {
namespace {

struct ConeCell {
    int x;
    int y;
    float height;
};

TEST(shape_island, writes_the_exact_cone) {
    IslandMap map;
    map.HeightMap.fill(99);
    ShapeIsland(map);
    const ConeCell cells[] = {
        {160, 160, 3.0f},
        {80, 160, 0.0f},
        {240, 160, 0.0f},
        {160, 80, 0.0f},
        {160, 240, 0.0f},
        {0, 160, -3.0f},
        {160, 0, -3.0f},
        {0, 0, -5.4852815f},
        {319, 319, static_cast<float>(3 - 12 * std::sqrt(2 * (159.0 / 320) * (159.0 / 320)))},
    };
    for (const ConeCell& cell : cells) {
        EXPECT_EQ(map.HeightMap(cell.x, cell.y), cell.height) << cell.x << ", " << cell.y;
    }
}

TEST(shape_island, overwrites_every_cell_and_is_symmetric_about_the_diagonal) {
    IslandMap map;
    map.HeightMap.fill(99);
    ShapeIsland(map);
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            ASSERT_LT(map.HeightMap(x, y), 3.0001f);
            ASSERT_EQ(map.HeightMap(x, y), map.HeightMap(y, x));
        }
    }
}

// A thread may still be making a map while the process exits (a daemon thread of a
// Python program, say): the cone it copies outlives the exit.
TEST(shape_island, a_thread_copying_the_cone_while_the_process_exits_reads_no_freed_memory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Where the exit does read freed memory, the sanitizer's report can hang in
            // the exit's own locks: the alarm turns that into a failure too.
            alarm(10);
            std::thread([] {
                IslandMap map;
                for (;;) {
                    ShapeIsland(map);
                }
            }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvalis
