#include "batch/batch_runner.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <pthread.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "make_map/make_map.h"
#include "make_map/map_sequence.h"
#include "map/progress.h"
#include "platform/thread_buffers.h"
#include "process/processors.h"

namespace orvalis {

namespace {

// Each thread's stack, as oneTBB gives its own workers on a 64-bit machine: enough for
// the encoders, and a size the memory count can rely on.
constexpr std::size_t StackBytes = std::size_t{4} << 20;
// What a thread keeps besides its stack: the kernels' working rows (ThreadBuffers),
// some hundreds of kilobytes, and oneTBB's place for it.
constexpr double ThreadBytes = 1.0 * 1024 * 1024;
// Left over for what the process takes besides the batch's threads and maps: oneTBB's
// arena, the allocator's slack, the libraries' own buffers.
constexpr double SpareBytes = 6.0 * 1024 * 1024;
// The maps in flight take no more than this together, whatever the machine: at an
// export size of 8193 a map holds about half a gigabyte, and fifteen threads with two
// maps each would need more memory than most machines have.
constexpr double MapsBudget = 2.0 * 1024 * 1024 * 1024;
constexpr auto WatchEvery = std::chrono::milliseconds(100);

// The address space this process may still take, where a limit is set (ulimit -v,
// prlimit --as); nothing where there is none.
std::optional<double> addressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    double used = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) {
            used = std::stod(line.substr(7)) * 1024;
            break;
        }
    }
    return std::max(0.0, static_cast<double>(limit.rlim_cur) - used);
}

// Everything one map needs on its way through the batch.
struct Work {
    Work(Color background, int slotIndex)
        : slot(slotIndex), colorPicture(background), monoPicture(background) {}

    BatchMap view() { return BatchMap{number, slot, map, colorPicture, monoPicture}; }

    const int slot;
    int number = 0;
    bool dropped = false;
    // The stage the map has reached, stored as each stage hands it on. oneTBB orders
    // the stages itself; this says so where ThreadSanitizer can see it, since the
    // hand-over happens inside the library.
    std::atomic<int> stage{0};
    IslandMap map;
    Surface colorPicture;
    Surface monoPicture;
};

}  // namespace

struct BatchRunner::State {
    BatchPlan plan;
    BatchThreads threads;
    int mapsInFlight = 1;
    double bytesPerMap = 0;

    std::unique_ptr<oneapi::tbb::task_arena> arena;
    oneapi::tbb::task_group group;
    std::vector<pthread_t> helpers;

    // The helpers wait for the pipeline's start, then help until it ends.
    std::mutex mutex;
    std::condition_variable changed;
    bool leaderGo = false;
    bool leaderTaken = false;
    bool go = false;
    bool quit = false;
    int helpersDone = 0;
    std::function<void()> leaderBody;
    // What kept the leader out of the arena.
    std::exception_ptr leaderFailed;

    void chooseThreads();
    void startHelpers();
    static void* helperMain(void* self);
    void help();
    void releaseHelpers();
};

void BatchRunner::State::chooseThreads() {
    threads.processors = usableProcessors();
    threads.asked = plan.jobs > 0 ? plan.jobs : threads.processors;
    threads.threads = std::min(threads.asked, threads.processors);
    if (threads.threads < threads.asked) {
        threads.limit = BatchThreads::Limit::Processors;
    }

    // A map's grids live on the heap, beside the IslandMap that points at them.
    constexpr double GridBytes = double(MapSize) * MapSize * (sizeof(float) + 2 * sizeof(bool));
    bytesPerMap = sizeof(IslandMap) + GridBytes +
                  2.0 * Surface::Width * Surface::Height * sizeof(Color) + plan.bytesPerMap;
    double slotBudget = MapsBudget;
    if (const std::optional<double> left = addressSpaceLeft()) {
#if defined(__GLIBC__)
        // glibc gives each new thread a heap of its own, each reserving 64 MB of
        // address space (128 MB while it is made), which under a limit would count for
        // more than all the maps. Under a limit every thread shares the one heap.
        mallopt(M_ARENA_MAX, 1);
#endif
        // Each thread with at least one map in flight; the calling thread's stack is
        // there already.
        const double usable = *left - SpareBytes;
        const double firstThread = ThreadBytes + bytesPerMap;
        const double perThread = StackBytes + ThreadBytes + bytesPerMap;
        const int fit =
            usable < firstThread ? 0 : 1 + static_cast<int>((usable - firstThread) / perThread);
        if (fit < threads.threads) {
            threads.threads = fit;
            threads.limit = BatchThreads::Limit::Memory;
        }
        slotBudget = std::min(slotBudget, usable - threads.threads * ThreadBytes -
                                              (threads.threads - 1) * double(StackBytes));
    }
    mapsInFlight =
        std::clamp(static_cast<int>(slotBudget / bytesPerMap), 1, 2 * std::max(1, threads.threads));
}

void* BatchRunner::State::helperMain(void* self) {
    static_cast<State*>(self)->help();
    return nullptr;
}

void BatchRunner::State::startHelpers() {
    // With the calling thread watching, every thread of the batch is a helper.
    const int wanted = plan.callerWatches ? threads.threads : threads.threads - 1;
    pthread_attr_t attributes;
    if (wanted <= 0 || pthread_attr_init(&attributes) != 0) {
        return;
    }
    pthread_attr_setstacksize(&attributes, StackBytes);
    helpers.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, helperMain, this) != 0) {
            break;
        }
        helpers.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    const int started = static_cast<int>(helpers.size()) + (plan.callerWatches ? 0 : 1);
    if (started < threads.threads) {
        threads.threads = std::max(1, started);
        threads.limit = BatchThreads::Limit::Startable;
        mapsInFlight = std::min(mapsInFlight, 2 * threads.threads);
    }
}

void BatchRunner::State::help() {
    bool leader = false;
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return quit || go || (leaderGo && !leaderTaken); });
        if (quit) {
            return;
        }
        // With the calling thread watching, the first helper in starts the pipeline.
        leader = !go;
        leaderTaken = leaderTaken || leader;
    }
    // Its blocks go with the thread, and none registers a thread_local destructor.
    const ThreadBuffers buffers;
    try {
        // Joining the arena allocates the thread's place in it; where memory runs out
        // for that, the thread does not help, and the others make the same maps.
        arena->execute([&] {
            if (leader) {
                leaderBody();
            } else {
                // Takes the pipeline's work until it ends. The pipeline's own failures
                // are the leader's to report.
                group.wait();
            }
        });
    } catch (...) {
        if (leader) {
            leaderFailed = std::current_exception();
            releaseHelpers();
        }
    }
    const std::lock_guard lock(mutex);
    ++helpersDone;
    changed.notify_all();
}

void BatchRunner::State::releaseHelpers() {
    const std::lock_guard lock(mutex);
    go = true;
    changed.notify_all();
}

BatchRunner::BatchRunner(const BatchPlan& plan) : state_(std::make_unique<State>()) {
    state_->plan = plan;
    state_->chooseThreads();
    if (state_->threads.threads == 0) {
        return;
    }
    // One slot for each of the batch's threads and none for oneTBB's workers, so that
    // oneTBB never starts a thread of its own: a thread it cannot start ends the
    // process. With the calling thread watching, its slot is the leader's.
    const int slotsInArena = state_->threads.threads;
    try {
        state_->arena = std::make_unique<oneapi::tbb::task_arena>(slotsInArena, slotsInArena);
        // Made here, before any other thread may ask for it: oneTBB would have a second
        // thread wait for ever on an arena whose making ran out of memory.
        state_->arena->initialize();
    } catch (...) {
        state_->threads.threads = 0;
        state_->threads.limit = BatchThreads::Limit::Memory;
        return;
    }
    state_->startHelpers();
}

BatchRunner::~BatchRunner() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->quit = true;
        state_->changed.notify_all();
    }
    for (const pthread_t thread : state_->helpers) {
        pthread_join(thread, nullptr);
    }
}

const BatchThreads& BatchRunner::threads() const {
    return state_->threads;
}

int BatchRunner::mapsInFlight() const {
    return state_->mapsInFlight;
}

BatchOutcome BatchRunner::run(const BatchSteps& steps) {
    State& state = *state_;
    const BatchPlan& plan = state.plan;
    BatchOutcome outcome;
    if (state.threads.threads == 0) {
        outcome.end = BatchOutcome::End::OutOfMemory;
        return outcome;
    }
    const int lastMap = plan.first + plan.count - 1;

    // The maps in flight, made as they are first needed, so that a batch allocates
    // only as many as it ever has in flight.
    std::mutex poolMutex;
    std::vector<std::unique_ptr<Work>> all;
    std::vector<Work*> free;

    // The end of the batch, decided by the first failure in map order.
    std::mutex endMutex;
    int endMap = 0;
    std::atomic<bool> stopping{false};
    const auto end = [&](BatchOutcome::End how, int number, std::exception_ptr failure = {}) {
        const std::lock_guard lock(endMutex);
        stopping = true;
        const bool wasFailure = outcome.end == BatchOutcome::End::OutOfMemory ||
                                outcome.end == BatchOutcome::End::Failed;
        bool takes = false;
        if (how == BatchOutcome::End::Stopped) {
            takes = outcome.end == BatchOutcome::End::Done;
        } else {
            // A failure outranks a stop, and an earlier map's failure a later one's.
            takes = !wasFailure || (number != 0 && (endMap == 0 || number < endMap));
        }
        if (takes) {
            outcome.end = how;
            endMap = number;
            outcome.mapShortOfMemory = how == BatchOutcome::End::OutOfMemory ? number : 0;
            outcome.failure = std::move(failure);
        }
    };
    const auto shouldStop = [&] {
        if (stopping.load()) {
            return true;
        }
        if (steps.stopRequested && steps.stopRequested()) {
            end(BatchOutcome::End::Stopped, 0);
            return true;
        }
        return false;
    };
    // A step's failure: memory, or whatever else it threw.
    const auto failed = [&](int number) {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            end(BatchOutcome::End::OutOfMemory, number);
        } catch (...) {
            end(BatchOutcome::End::Failed, number, std::current_exception());
        }
    };
    // With the calling thread the only one, it watches between maps.
    const bool watchInline = plan.callerWatches && state.helpers.empty();

    MapSequence maps(plan.seed);
    // The serial stages hold these, uncontended: oneTBB runs them one at a time, and
    // the locks show ThreadSanitizer so.
    std::mutex terrainMutex;
    std::mutex orderMutex;

    const auto makeTerrain = [&](oneapi::tbb::flow_control& control) -> Work* {
        const std::lock_guard lock(terrainMutex);
        if (watchInline && steps.watch && !steps.watch()) {
            end(BatchOutcome::End::Stopped, 0);
        }
        if (maps.nextNumber() > lastMap || shouldStop()) {
            control.stop();
            return nullptr;
        }
        Work* work = nullptr;
        try {
            const std::lock_guard poolLock(poolMutex);
            if (free.empty()) {
                all.push_back(
                    std::make_unique<Work>(plan.background, static_cast<int>(all.size())));
                free.push_back(all.back().get());
            }
            work = free.back();
            free.pop_back();
        } catch (const std::bad_alloc&) {
            end(BatchOutcome::End::OutOfMemory, maps.nextNumber());
            control.stop();
            return nullptr;
        }
        try {
            // The maps before the first are made only as far as their last random draw,
            // which is all that the maps after them depend on.
            while (maps.nextNumber() < plan.first) {
                if (shouldStop()) {
                    break;
                }
                const int passed = maps.nextNumber();
                maps.skipTo(passed + 1, work->map);
                if (steps.passedOver) {
                    steps.passedOver(passed);
                }
            }
            if (!shouldStop()) {
                NoProgress progress;
                work->number = maps.makeTerrain(work->map, progress);
                work->dropped = false;
                work->stage.store(1, std::memory_order_release);
                return work;
            }
        } catch (...) {
            failed(maps.nextNumber());
        }
        const std::lock_guard poolLock(poolMutex);
        free.push_back(work);
        control.stop();
        return nullptr;
    };

    const auto finish = [&](Work* work) {
        work->stage.load(std::memory_order_acquire);
        if (shouldStop()) {
            work->dropped = true;
        } else {
            try {
                NoProgress progress;
                if (plan.pictures) {
                    FinishMap(work->map, progress, work->colorPicture, work->monoPicture);
                } else {
                    FinishGrids(work->map, progress);
                }
                if (steps.finished && !steps.finished(work->view())) {
                    end(BatchOutcome::End::Stopped, 0);
                    work->dropped = true;
                }
            } catch (...) {
                failed(work->number);
                work->dropped = true;
            }
        }
        work->stage.store(2, std::memory_order_release);
        return work;
    };

    const auto handOn = [&](Work* work) {
        const std::lock_guard lock(orderMutex);
        work->stage.load(std::memory_order_acquire);
        if (!work->dropped && !shouldStop()) {
            try {
                if (!steps.inOrder || steps.inOrder(work->view())) {
                    ++outcome.completedMaps;
                } else {
                    end(BatchOutcome::End::Stopped, 0);
                }
            } catch (...) {
                failed(work->number);
            }
        }
        work->stage.store(0, std::memory_order_release);
        const std::lock_guard poolLock(poolMutex);
        free.push_back(work);
    };

    // The thread that starts the pipeline, then lets the others in to help. The stages
    // are put together first, so that ThreadSanitizer sees them made before the other
    // threads use them.
    const auto lead = [&] {
        using oneapi::tbb::filter_mode;
        using oneapi::tbb::make_filter;
        try {
            const oneapi::tbb::filter<void, void> stages =
                make_filter<void, Work*>(filter_mode::serial_in_order, makeTerrain) &
                make_filter<Work*, Work*>(filter_mode::parallel, finish) &
                make_filter<Work*, void>(filter_mode::serial_in_order, handOn);
            state.group.run([&] {
                try {
                    oneapi::tbb::parallel_pipeline(static_cast<std::size_t>(state.mapsInFlight),
                                                   stages);
                } catch (...) {
                    // Memory ran out in the pipeline's own work, between maps.
                    failed(0);
                }
            });
            state.releaseHelpers();
            state.group.wait();
        } catch (...) {
            failed(0);
            state.releaseHelpers();
        }
    };

    const int helpers = static_cast<int>(state.helpers.size());
    if (plan.callerWatches && helpers > 0) {
        std::unique_lock lock(state.mutex);
        state.leaderBody = lead;
        state.leaderGo = true;
        state.changed.notify_all();
        while (!state.changed.wait_for(lock, WatchEvery,
                                       [&] { return state.helpersDone == helpers; })) {
            lock.unlock();
            const bool goOn = !steps.watch || steps.watch();
            lock.lock();
            if (!goOn) {
                end(BatchOutcome::End::Stopped, 0);
            }
        }
        if (state.leaderFailed) {
            end(BatchOutcome::End::OutOfMemory, 0);
        }
    } else {
        const ThreadBuffers buffers;
        try {
            state.arena->execute(lead);
        } catch (...) {
            // The calling thread could not join the arena, and the helpers never start.
            end(BatchOutcome::End::OutOfMemory, 0);
            state.releaseHelpers();
        }
        std::unique_lock lock(state.mutex);
        state.changed.wait(lock, [&] { return state.helpersDone == helpers; });
    }
    if (outcome.end == BatchOutcome::End::Done && outcome.completedMaps < plan.count) {
        outcome.end = BatchOutcome::End::Stopped;
    }
    return outcome;
}

}  // namespace orvalis
