#include "cli/batch.h"

#include <QString>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/interrupts.h"
#include "island/make_map.h"
#include "map/island_map.h"
#include "map/progress.h"
#include "output/map_files.h"
#include "output/output_folder.h"
#include "output/terrain_files.h"
#include "platform/random_source.h"
#include "platform/surface.h"
#include "process/byte_names.h"
#include "process/printable.h"
#include "process/processors.h"

namespace orvalis {

namespace {

// A bar on stderr, redrawn in place whenever its filled part or its percentage moves.
class ProgressBar {
public:
    explicit ProgressBar(int total) : total_(total) {}

    // Safe to call from any thread.
    void show(int done) {
        const std::lock_guard lock(mutex_);
        const int percent = static_cast<int>(qint64{done} * 100 / total_);
        if (percent == shownPercent_ && done != total_) {
            return;
        }
        shownPercent_ = percent;
        constexpr int Width = 40;
        const int filled = static_cast<int>(qint64{done} * Width / total_);
        char bar[Width + 1];
        for (int i = 0; i < Width; ++i) {
            bar[i] = i < filled ? '#' : '-';
        }
        bar[Width] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%% %d/%d", bar, percent, done, total_);
        std::fflush(stderr);
    }
    void finish() { std::fputs("\n", stderr); }

private:
    std::mutex mutex_;
    int total_;
    int shownPercent_ = -1;
};

// Everything one map needs on its way through the run.
struct MapWork {
    explicit MapWork(Color background) : colorPicture(background), monoPicture(background) {}

    int k = 0;
    IslandMap map;
    Surface colorPicture;
    Surface monoPicture;
    // The map's files, written and flushed under temporary names.
    std::vector<StagedFile> files;
    // Why a file of the map could not be written, empty if all were.
    QString failure;
};

// The maps in flight take their grids and pictures from here and give them back when
// they are done, so a run allocates only as many as it ever has in flight, once.
class WorkPool {
public:
    explicit WorkPool(Color background) : background_(background) {}

    MapWork* take() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) {
            all_.push_back(std::make_unique<MapWork>(background_));
            return all_.back().get();
        }
        MapWork* work = free_.back();
        free_.pop_back();
        return work;
    }
    void give(MapWork* work) {
        work->files.clear();
        work->failure.clear();
        const std::lock_guard lock(mutex_);
        free_.push_back(work);
    }

private:
    Color background_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<MapWork>> all_;
    std::vector<MapWork*> free_;
};

// How far a run got: the maps whose files are all in place, counted in map order.
struct RunOutcome {
    int completedMaps = 0;
    int writtenFiles = 0;
    // The first write that failed, empty if none did.
    QString failure;
};

// A map in flight holds its grids, pictures and encoded files: a few megabytes at the
// grid's own size, but each sample of a resampled export (heights in float, the file's
// bytes, masks) and each pixel of an enlarged picture costs some bytes more. At
// --size 8193 a map takes about half a gigabyte, so fifteen threads with two maps each
// would need more memory than most machines have.
int mapsInFlightFor(const Settings& settings, int threads) {
    constexpr double Budget = 2.0 * 1024 * 1024 * 1024;
    constexpr double GridBytes = 4.0 * 1024 * 1024;
    const double exportSamples = double(settings.files.exportSize) * settings.files.exportSize;
    const double picturePixels =
        double(MapSize) * MapSize * settings.files.pictureScale * settings.files.pictureScale;
    const double perMap =
        GridBytes + terrainBytesPerSample(settings.files) * exportSamples + 16 * picturePixels;
    const int affordable = static_cast<int>(Budget / perMap);
    return std::clamp(affordable, 1, 2 * threads);
}

// The threads of this process, as the kernel counts them.
int threadsOfProcess() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

// How many threads the run can have, the calling one included, up to `wanted`. A
// process limit (RLIMIT_NPROC, a container's) or scarce memory for their stacks may
// allow fewer than asked, and oneTBB ends the process when it cannot start a worker;
// so the threads are tried first, and oneTBB is told to start no more than that.
int startableThreads(int wanted) {
    const int before = threadsOfProcess();
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    std::vector<std::thread> trial;
    for (int i = 1; i < wanted; ++i) {
        try {
            trial.emplace_back([&] {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return done; });
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    released.notify_all();
    for (std::thread& thread : trial) {
        thread.join();
    }
    // A joined thread still counts against the limit for a moment after it has ended.
    // Under a limit, its place is waited for, so that oneTBB finds it free.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (static_cast<int>(trial.size()) + 1 < wanted && before > 0 &&
           threadsOfProcess() > before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return static_cast<int>(trial.size()) + 1;
}

// The threads the run gets: --jobs, but no more than the processors the process may
// use, which is all that more threads could run on, nor than can be started. Says so
// in one line where that is fewer than asked.
int threadsFor(const Settings& settings) {
    const int processors = usableProcessors();
    int threads = std::min(settings.jobs, processors);
    const int startable = startableThreads(threads);
    QString why;
    if (startable < threads) {
        why = QStringLiteral("only %1 of %2 threads could be started").arg(startable).arg(threads);
        threads = startable;
    } else if (threads < settings.jobs) {
        why = QStringLiteral("this process may use %1 processors").arg(processors);
    }
    if (!why.isEmpty() && !settings.quiet) {
        std::fprintf(stderr, "orvalis-cli: %s; making the maps on %d %s instead of %d\n",
                     why.toLocal8Bit().constData(), threads, threads == 1 ? "thread" : "threads",
                     settings.jobs);
        std::fflush(stderr);
    }
    return threads;
}

// Makes maps 1 to first + count - 1 and writes the files of maps first onwards.
//
// The maps go through three stages. Only the first, which draws the random numbers,
// must see the maps in order, and it takes a small part of a map's time; so it runs
// on one thread at a time, in map order, and hands each map's grids on. Smoothing,
// peaks, both pictures, encoding and writing the files, and flushing them to the disk,
// depend on nothing but those grids and run on any thread, several maps at once. The
// last stage takes the maps back in map order and only puts their files under their
// names, so the names in the folder are always those of maps first to some K, whatever
// the number of threads, and the progress bar counts exactly those. A failed write or
// an interrupt stops the intake, and the maps already in flight are dropped, their
// temporaries removed.
RunOutcome makeAndWriteMaps(const Settings& settings, int threads, const OutputFolder& folder,
                            ProgressBar* bar) {
    // A few maps per thread in flight: enough that no thread waits for the ordered
    // stages, few enough that memory stays a few megabytes per thread however long
    // the run. Large exports take fewer, so that the run stays within its budget.
    const int mapsInFlight = mapsInFlightFor(settings, threads);
    const int lastMap = settings.first + settings.count - 1;

    WorkPool pool(settings.files.background);
    RandomSource random(settings.seed);
    int nextMap = 1;
    std::atomic<bool> stopping{false};
    RunOutcome outcome;
    // A failure of the first stage, which runs beside the last one.
    QString intakeFailure;

    const auto shouldStop = [&] { return stopping.load() || pendingInterrupt() != 0; };

    // The bar counts the maps passed over before --first with those written, so that
    // it moves while a run makes its way to a late first map.
    std::atomic<int> passedOver{0};
    std::atomic<int> completed{0};
    const auto showProgress = [&] {
        if (bar) {
            bar->show(passedOver.load() + completed.load());
        }
    };

    const auto makeTerrain = [&](oneapi::tbb::flow_control& control) -> MapWork* {
        if (nextMap > lastMap || shouldStop()) {
            control.stop();
            return nullptr;
        }
        MapWork* work = nullptr;
        try {
            work = pool.take();
        } catch (const std::bad_alloc&) {
            intakeFailure = QStringLiteral("cannot make map %1: not enough memory").arg(nextMap);
            stopping = true;
            control.stop();
            return nullptr;
        }
        NoProgress progress;
        // The maps before the first one written are made only as far as their last
        // random draw, which is all that the maps after them depend on.
        for (; nextMap < settings.first; ++nextMap) {
            if (pendingInterrupt() != 0) {
                pool.give(work);
                control.stop();
                return nullptr;
            }
            MakeTerrain(work->map, random, progress);
            ++passedOver;
            showProgress();
        }
        MakeTerrain(work->map, random, progress);
        work->k = nextMap++;
        return work;
    };

    const auto finishAndWrite = [&](MapWork* work) {
        if (shouldStop()) {
            return work;
        }
        // Whatever runs out of memory in a map's work, or cannot be made, stops the run
        // with the map dropped: none of its files is named, and the old files stay.
        try {
            NoProgress progress;
            FinishMap(work->map, progress, work->colorPicture, work->monoPicture);
            for (const OutputFile& file :
                 encodeMapFiles(settings.files, settings.seed, work->k, work->map,
                                work->colorPicture, work->monoPicture, shouldStop)) {
                if (shouldStop()) {
                    break;
                }
                StagedFile staged;
                work->failure = folder.stage(file.name, file.bytes, staged);
                if (!work->failure.isEmpty()) {
                    stopping = true;
                    break;
                }
                work->files.push_back(std::move(staged));
            }
        } catch (const MapFileError& error) {
            work->failure = QStringLiteral("cannot make %1: %2")
                                .arg(folder.shownPath(error.name), error.reason);
            stopping = true;
        } catch (const std::bad_alloc&) {
            work->failure = QStringLiteral("cannot make map %1: not enough memory").arg(work->k);
            stopping = true;
        }
        return work;
    };

    const auto nameFiles = [&](MapWork* work) {
        if (!work->failure.isEmpty() && outcome.failure.isEmpty()) {
            outcome.failure = work->failure;
        }
        if (!shouldStop()) {
            const NamingSection naming;
            if (QString error = StagedFile::commitTogether(work->files); !error.isEmpty()) {
                outcome.failure = std::move(error);
                stopping = true;
            } else {
                outcome.writtenFiles += static_cast<int>(work->files.size());
                ++outcome.completedMaps;
                ++completed;
                showProgress();
            }
        }
        pool.give(work);
    };

    // These threads and no more: the arena's one slot for the calling thread is all
    // that one thread has, so such a run stays on the thread that started it. oneTBB
    // starts no more workers than the arena can take.
    const oneapi::tbb::global_control workers(oneapi::tbb::global_control::max_allowed_parallelism,
                                              static_cast<std::size_t>(threads));
    oneapi::tbb::task_arena arena(threads);
    try {
        arena.execute([&] {
            using oneapi::tbb::filter_mode;
            using oneapi::tbb::make_filter;
            oneapi::tbb::parallel_pipeline(
                static_cast<std::size_t>(mapsInFlight),
                make_filter<void, MapWork*>(filter_mode::serial_in_order, makeTerrain) &
                    make_filter<MapWork*, MapWork*>(filter_mode::parallel, finishAndWrite) &
                    make_filter<MapWork*, void>(filter_mode::serial_in_order, nameFiles));
        });
    } catch (const std::bad_alloc&) {
        // Memory ran out outside a map's own work, in the pipeline's; the maps in
        // flight are dropped with the pool.
        intakeFailure = QStringLiteral("cannot make maps: not enough memory");
    }
    if (outcome.failure.isEmpty()) {
        outcome.failure = intakeFailure;
    }
    return outcome;
}

// The one place where a run ends, whatever stopped it: prints its last line and
// returns the process's exit status.
int endRun(const Settings& settings, const OutputFolder& folder, std::optional<ProgressBar>& bar,
           const RunOutcome& outcome) {
    if (bar) {
        bar->finish();
    }
    if (!outcome.failure.isEmpty()) {
        printError(outcome.failure);
        return WriteError;
    }
    // The files completed before a stop are kept, so they are made durable too.
    if (const QString error = folder.sync(); !error.isEmpty()) {
        printError(error);
        return WriteError;
    }
    // An interrupt ends the process by its signal once the run has cleaned up, so
    // that a shell loop or make running the tool stops as well.
    if (const int signal = pendingInterrupt(); signal != 0) {
        if (outcome.completedMaps < settings.count) {
            printError(QStringLiteral("interrupted after %1 of %2 maps")
                           .arg(outcome.completedMaps)
                           .arg(settings.count));
        }
        std::fflush(stdout);
        endByInterrupt(signal);
    }
    if (!settings.quiet) {
        std::printf("wrote %d files to %s\n", outcome.writtenFiles,
                    printable(nameFromBytes(settings.out)).toLocal8Bit().constData());
        if (!flushOutput()) {
            return WriteError;
        }
    }
    return 0;
}

}  // namespace

int runBatch(const Settings& settings) {
    // Every map allocates and frees the same few buffers of some hundred kilobytes: its
    // images and the bytes of its files. By default glibc maps such blocks afresh and
    // hands them back each time, and faulting the pages in again, in the encoders and
    // in the kernel's copy of each file, cost more than making the map. Kept in the
    // heap they are reused; the heap is still no larger than the maps in flight need.
    constexpr int KeptBytes = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, KeptBytes);
    mallopt(M_TRIM_THRESHOLD, KeptBytes);
    // Each map in flight holds its files open until they are named, a few per map and
    // two maps per thread, which on a machine of many processors passes the usual soft
    // limit of 1024 descriptors.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    OutputFolder folder;
    if (const QString error = folder.open(settings.out, true); !error.isEmpty()) {
        printError(error);
        return WriteError;
    }
    // What a run killed outright left here, unless another process still holds it.
    folder.removeStaleTemporaries();
    if (!settings.quiet) {
        std::printf("seed %u\n", settings.seed);
        if (!flushOutput()) {
            return WriteError;
        }
    }

    std::optional<ProgressBar> bar;
    const int madeMaps = settings.first - 1 + settings.count;
    if (!settings.quiet && madeMaps > 1 && isatty(STDERR_FILENO)) {
        bar.emplace(madeMaps);
        bar->show(0);
    }

    const int threads = threadsFor(settings);
    const RunOutcome outcome = makeAndWriteMaps(settings, threads, folder, bar ? &*bar : nullptr);
    return endRun(settings, folder, bar, outcome);
}

}  // namespace orvalis
