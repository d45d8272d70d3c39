// The batch runner: the same maps on any number of threads, in map order where asked,
// and every way a batch stops, each reported as it happened.
#include "batch/batch_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "make_map/make_map.h"
#include "make_map/map_sequence.h"
#include "support/digest.h"

namespace orvalis {
namespace {

constexpr std::uint32_t Seed = 23;
constexpr int First = 4;
constexpr int Count = 12;

// A map's digest: its heights and both pictures.
std::string digestOf(const IslandMap& map, const Surface& color, const Surface& mono) {
    return testing::digest(map.HeightMap) + testing::digest(color) + testing::digest(mono);
}

// Maps First to First + Count - 1 of the seed, one after the other.
const std::vector<std::string>& mapsInTurn() {
    static const std::vector<std::string> maps = [] {
        std::vector<std::string> digests;
        MapSequence sequence(Seed);
        IslandMap map;
        Surface color;
        Surface mono;
        NoProgress progress;
        sequence.skipTo(First, map);
        for (int i = 0; i < Count; ++i) {
            sequence.makeMap(map, progress, color, mono);
            digests.push_back(digestOf(map, color, mono));
        }
        return digests;
    }();
    return maps;
}

BatchPlan planFor(int jobs, bool callerWatches = false) {
    BatchPlan plan;
    plan.seed = Seed;
    plan.first = First;
    plan.count = Count;
    plan.jobs = jobs;
    plan.callerWatches = callerWatches;
    return plan;
}

// What a batch's steps saw.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> maps = std::vector<std::string>(Count);
    std::vector<int> inOrder;
    std::vector<int> passedOver;
    std::atomic<int> watches{0};
};

BatchSteps recording(Seen& seen) {
    BatchSteps steps;
    steps.finished = [&seen](const BatchMap& made) {
        const std::string digest = digestOf(made.map, made.colorPicture, made.monoPicture);
        const std::lock_guard lock(seen.mutex);
        seen.maps[static_cast<std::size_t>(made.number - First)] = digest;
        return true;
    };
    steps.inOrder = [&seen](const BatchMap& made) {
        seen.inOrder.push_back(made.number);
        return true;
    };
    steps.passedOver = [&seen](int number) { seen.passedOver.push_back(number); };
    return steps;
}

struct ThreadsCase {
    const char* name;
    int jobs;
    bool callerWatches;
};

void PrintTo(const ThreadsCase& value, std::ostream* out) {
    *out << value.name;
}

class BatchThreadsTest : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(BatchThreadsTest, makes_the_maps_of_the_sequence_in_map_order) {
    const ThreadsCase& row = GetParam();
    BatchRunner runner(planFor(row.jobs, row.callerWatches));
    const BatchThreads& threads = runner.threads();
    EXPECT_EQ(threads.threads, std::min(row.jobs, threads.processors));
    EXPECT_EQ(threads.limit, threads.threads < row.jobs ? BatchThreads::Limit::Processors
                                                        : BatchThreads::Limit::None);

    Seen seen;
    BatchSteps steps = recording(seen);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> watchedElsewhere{false};
    steps.watch = [&] {
        watchedElsewhere = watchedElsewhere || std::this_thread::get_id() != caller;
        ++seen.watches;
        return true;
    };
    const BatchOutcome outcome = runner.run(steps);
    EXPECT_EQ(outcome.end, BatchOutcome::End::Done);
    EXPECT_EQ(outcome.completedMaps, Count);
    EXPECT_EQ(seen.maps, mapsInTurn());
    std::vector<int> numbers(Count);
    for (int i = 0; i < Count; ++i) {
        numbers[static_cast<std::size_t>(i)] = First + i;
    }
    EXPECT_EQ(seen.inOrder, numbers);
    EXPECT_EQ(seen.passedOver, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(watchedElsewhere);
    if (!row.callerWatches) {
        EXPECT_EQ(seen.watches, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(batch, BatchThreadsTest,
                         ::testing::Values(ThreadsCase{"one_thread", 1, false},
                                           ThreadsCase{"two_threads", 2, false},
                                           ThreadsCase{"more_threads_than_maps", 64, false},
                                           ThreadsCase{"caller_watching_one_thread", 1, true},
                                           ThreadsCase{"caller_watching_three_threads", 3, true}),
                         [](const ::testing::TestParamInfo<ThreadsCase>& param) {
                             return std::string(param.param.name);
                         });

// Without pictures the maps' grids are those of the whole run, and the pictures are
// left as the batch made them: blank.
TEST(batch, pictures_left_out_leave_the_runs_grids_and_blank_pictures) {
    BatchPlan plan = planFor(2);
    plan.pictures = false;
    BatchRunner runner(plan);
    std::mutex mutex;
    std::vector<std::string> heights(Count);
    std::vector<std::string> rivers(Count);
    bool blank = true;
    BatchSteps steps;
    steps.finished = [&](const BatchMap& made) {
        const std::lock_guard lock(mutex);
        const auto slot = static_cast<std::size_t>(made.number - First);
        heights[slot] = testing::digest(made.map.HeightMap);
        rivers[slot] = testing::digest(made.map.RiverMap);
        blank = blank && testing::digest(made.colorPicture) == testing::digest(Surface()) &&
                testing::digest(made.monoPicture) == testing::digest(Surface());
        return true;
    };
    EXPECT_EQ(runner.run(steps).end, BatchOutcome::End::Done);
    EXPECT_TRUE(blank);

    MapSequence sequence(Seed);
    IslandMap map;
    Surface color;
    Surface mono;
    NoProgress progress;
    sequence.skipTo(First, map);
    for (std::size_t i = 0; i < Count; ++i) {
        sequence.makeMap(map, progress, color, mono);
        EXPECT_EQ(heights[i], testing::digest(map.HeightMap)) << "map " << First + i;
        EXPECT_EQ(rivers[i], testing::digest(map.RiverMap)) << "map " << First + i;
    }
}

// Each row stops the batch at map StopAt one way; the maps handed on in map order are
// those before it, and the outcome says how it ended.
constexpr int StopAt = First + 5;

struct StopCase {
    const char* name;
    // What the finished step does at map StopAt.
    enum class Finished { Refuses, RunsOutOfMemory, Throws, GoesOn } finished;
    // Whether stopRequested answers true once map StopAt is finished.
    bool asked = false;
    // Whether watch answers false once map StopAt is finished.
    bool watched = false;
    BatchOutcome::End end;
};

void PrintTo(const StopCase& value, std::ostream* out) {
    *out << value.name;
}

class BatchStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(BatchStops, leave_the_maps_before_the_stop_in_map_order) {
    const StopCase& row = GetParam();
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        BatchRunner runner(planFor(jobs, row.watched));
        Seen seen;
        BatchSteps steps = recording(seen);
        std::atomic<bool> reached{false};
        std::atomic<bool> watchedStop{false};
        const auto record = steps.finished;
        steps.finished = [&](const BatchMap& made) {
            if (made.number == StopAt) {
                reached = true;
                // The watch runs every tenth of a second, longer than the whole batch
                // takes: this map waits to be seen.
                for (int wait = 0; row.watched && !watchedStop && wait < 1000; ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                switch (row.finished) {
                    case StopCase::Finished::Refuses:
                        return false;
                    case StopCase::Finished::RunsOutOfMemory:
                        throw std::bad_alloc();
                    case StopCase::Finished::Throws:
                        throw std::runtime_error("a step's own failure");
                    case StopCase::Finished::GoesOn:
                        break;
                }
            }
            return record(made);
        };
        steps.stopRequested = [&] { return row.asked && reached.load(); };
        steps.watch = [&] {
            watchedStop = row.watched && reached.load();
            return !watchedStop;
        };
        const BatchOutcome outcome = runner.run(steps);

        EXPECT_EQ(outcome.end, row.end);
        EXPECT_LT(outcome.completedMaps, Count);
        EXPECT_EQ(static_cast<int>(seen.inOrder.size()), outcome.completedMaps);
        for (std::size_t i = 0; i < seen.inOrder.size(); ++i) {
            EXPECT_EQ(seen.inOrder[i], First + static_cast<int>(i));
        }
        if (row.finished != StopCase::Finished::GoesOn) {
            EXPECT_LE(outcome.completedMaps, StopAt - First);
        }
        EXPECT_EQ(outcome.mapShortOfMemory, row.end == BatchOutcome::End::OutOfMemory ? StopAt : 0);
        if (row.end == BatchOutcome::End::Failed) {
            ASSERT_TRUE(outcome.failure);
            EXPECT_THROW(std::rethrow_exception(outcome.failure), std::runtime_error);
        } else {
            EXPECT_FALSE(outcome.failure);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(batch, BatchStops,
                         ::testing::Values(StopCase{.name = "a_step_refuses",
                                                    .finished = StopCase::Finished::Refuses,
                                                    .end = BatchOutcome::End::Stopped},
                                           StopCase{.name = "memory_runs_out_in_a_step",
                                                    .finished = StopCase::Finished::RunsOutOfMemory,
                                                    .end = BatchOutcome::End::OutOfMemory},
                                           StopCase{.name = "a_step_throws",
                                                    .finished = StopCase::Finished::Throws,
                                                    .end = BatchOutcome::End::Failed},
                                           StopCase{.name = "a_stop_is_asked_for",
                                                    .finished = StopCase::Finished::GoesOn,
                                                    .asked = true,
                                                    .end = BatchOutcome::End::Stopped},
                                           StopCase{.name = "the_watch_says_stop",
                                                    .finished = StopCase::Finished::GoesOn,
                                                    .watched = true,
                                                    .end = BatchOutcome::End::Stopped}),
                         [](const ::testing::TestParamInfo<StopCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace orvalis
