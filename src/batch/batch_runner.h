#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "map/island_map.h"
#include "platform/color.h"
#include "platform/surface.h"

namespace orvalis {

// What a batch makes: maps first to first + count - 1 of one seed, those before
// first only as far as their last random draw.
struct BatchPlan {
    std::uint32_t seed = 0;
    int first = 1;
    int count = 1;
    // The threads asked for, up to MaxJobs (platform/limits.h); 0 for one per usable
    // processor.
    int jobs = 0;
    // What each map in flight holds beside its grids and pictures, in bytes: the
    // caller's own output of it (files, resampled heights). The threads and the maps in
    // flight are chosen so that all of it fits in the memory the process may use.
    double bytesPerMap = 0;
    // The pictures' background.
    Color background = colors::White;
    // The calling thread makes no maps: it runs BatchSteps::watch now and then until
    // the batch ends (the Python module's way to see a signal on its main thread).
    bool callerWatches = false;
    // Whether the maps' pictures are drawn; without them a map is finished as far as
    // its grids (FinishGrids), and BatchMap's pictures are left as they were.
    bool pictures = true;
};

// The threads a batch got, and what held them below the threads asked for.
struct BatchThreads {
    enum class Limit {
        None,
        // No more than the processors this process may run on.
        Processors,
        // No more than the memory this process may use holds, with their maps in flight;
        // threads 0 where not even one fits.
        Memory,
        // No more could be started (a limit on processes, or on memory for stacks).
        Startable,
    };
    int asked = 0;
    int threads = 0;
    Limit limit = Limit::None;
    int processors = 0;
};

// A map of the batch, finished, as the caller's steps see it.
struct BatchMap {
    int number;
    // Which of the maps in flight this is, from 0 to BatchRunner::mapsInFlight() - 1: where
    // the caller keeps what it made of the map until its steps are done.
    int slot;
    IslandMap& map;
    Surface& colorPicture;
    Surface& monoPicture;
};

// The caller's part of a batch. A step that returns false stops the batch; one that
// throws stops it too, with its exception in the outcome (std::bad_alloc is counted
// as memory running out).
struct BatchSteps {
    // Each map once it is finished (FinishMap), on any thread, several maps at once.
    std::function<bool(const BatchMap&)> finished;
    // Each map after `finished`, one at a time, in map order. Optional.
    std::function<bool(const BatchMap&)> inOrder;
    // Each map before first as it is passed over, in order. Optional.
    std::function<void(int number)> passedOver;
    // True once the batch is to stop; asked between the steps of every map, on any
    // thread. Optional.
    std::function<bool()> stopRequested;
    // With BatchPlan::callerWatches, run on the calling thread about every 100 ms
    // while the maps are made; false stops the batch.
    std::function<bool()> watch;
};

struct BatchOutcome {
    enum class End {
        // Every map went through every step.
        Done,
        // A step or stopRequested or watch stopped it.
        Stopped,
        // Memory ran out.
        OutOfMemory,
        // A step threw something other than std::bad_alloc: see failure.
        Failed,
    };
    End end = End::Done;
    // The maps from first on whose every step ran, in map order; the steps of the
    // maps after them were left off.
    int completedMaps = 0;
    // With OutOfMemory: the map whose memory ran out, or 0 where it ran out between maps.
    int mapShortOfMemory = 0;
    // With Failed: what the step threw.
    std::exception_ptr failure;
};

// Makes the maps of a plan on threads of its own.
//
// Only the terrain of a map draws random numbers, and it takes a small part of a
// map's time; so it is made on one thread at a time, in map order, and each map's
// grids are handed on. The rest of a map (FinishMap and the caller's `finished`) runs
// on any thread, several maps at once; `inOrder` takes the maps back in map order. A
// stop, or a failure, stops the intake, and the maps in flight are dropped.
//
// The threads are the runner's own, started when it is made, each with a stack of a
// known size; a thread that cannot be started means fewer threads, never an abort.
// They share one oneTBB arena, which starts no threads of its own.
class BatchRunner {
public:
    explicit BatchRunner(const BatchPlan& plan);
    ~BatchRunner();
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    const BatchThreads& threads() const;
    // The most maps in flight at once.
    int mapsInFlight() const;

    // Makes the maps; once per runner.
    BatchOutcome run(const BatchSteps& steps);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvalis
