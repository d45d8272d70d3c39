#include "cli/batch.h"

#include <QString>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "batch/batch_runner.h"
#include "cli/interrupts.h"
#include "map/island_map.h"
#include "output/map_files.h"
#include "output/output_folder.h"
#include "output/terrain_files.h"
#include "process/byte_names.h"
#include "process/printable.h"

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

// What the run made of one map in flight: its files, written and flushed under
// temporary names until the map's turn comes to name them.
struct MapOutput {
    std::vector<StagedFile> files;
};

// How far a run got: the maps whose files are all in place, counted in map order.
struct RunOutcome {
    int completedMaps = 0;
    int writtenFiles = 0;
    // The first write that failed, empty if none did.
    QString failure;
};

// What a map in flight holds beside its grids and pictures: each sample of a resampled
// export (heights in float, the file's bytes, masks) and each pixel of an enlarged
// picture costs some bytes, and the files of the map are in memory until written.
double outputBytesPerMap(const Settings& settings) {
    // The sidecar and the vector files, at most.
    constexpr double FileBytes = 1.0 * 1024 * 1024;
    const double exportSamples = double(settings.files.exportSize) * settings.files.exportSize;
    const double picturePixels =
        double(MapSize) * MapSize * settings.files.pictureScale * settings.files.pictureScale;
    return FileBytes + terrainBytesPerSample(settings.files) * exportSamples + 16 * picturePixels;
}

// Says in one line where the run got fewer threads than --jobs asks for; returns
// whether there are any.
bool reportThreads(const Settings& settings, const BatchThreads& threads) {
    if (threads.threads == 0) {
        printError(QStringLiteral("cannot make maps: not enough memory"));
        return false;
    }
    QString why;
    switch (threads.limit) {
        case BatchThreads::Limit::None:
            return true;
        case BatchThreads::Limit::Processors:
            why = QStringLiteral("this process may use %1 processors").arg(threads.processors);
            break;
        case BatchThreads::Limit::Memory:
            why = QStringLiteral("the memory this process may use holds %1 of %2 threads")
                      .arg(threads.threads)
                      .arg(std::min(settings.jobs, threads.processors));
            break;
        case BatchThreads::Limit::Startable:
            why = QStringLiteral("only %1 of %2 threads could be started")
                      .arg(threads.threads)
                      .arg(std::min(settings.jobs, threads.processors));
            break;
    }
    if (!settings.quiet) {
        std::fprintf(stderr, "orvalis-cli: %s; making the maps on %d %s instead of %d\n",
                     why.toLocal8Bit().constData(), threads.threads,
                     threads.threads == 1 ? "thread" : "threads", settings.jobs);
        std::fflush(stderr);
    }
    return true;
}

// Makes maps 1 to first + count - 1 and writes the files of maps first onwards.
//
// The runner makes each map's terrain in map order and finishes the maps on any
// thread; here each finished map's files are encoded, written and flushed to the disk
// under temporary names, several maps at once. The maps then come back in map order
// and only their files are put under their names, so the names in the folder are
// always those of maps first to some K, whatever the number of threads, and the
// progress bar counts exactly those. A failed write or an interrupt stops the run, and
// the maps already in flight are dropped, their temporaries removed.
RunOutcome makeAndWriteMaps(const Settings& settings, BatchRunner& runner,
                            const OutputFolder& folder, ProgressBar* bar) {
    RunOutcome outcome;
    std::vector<MapOutput> outputs(static_cast<std::size_t>(runner.mapsInFlight()));
    // The first failure in map order, of the maps whose files were being written.
    std::mutex failureMutex;
    int failedMap = 0;
    const auto failAt = [&](int k, QString failure) {
        const std::lock_guard lock(failureMutex);
        if (failedMap == 0 || k < failedMap) {
            failedMap = k;
            outcome.failure = std::move(failure);
        }
    };
    std::atomic<bool> failing{false};
    const auto shouldStop = [&] { return failing.load() || pendingInterrupt() != 0; };

    // The bar counts the maps passed over before --first with those written, so that
    // it moves while a run makes its way to a late first map.
    std::atomic<int> passedOver{0};
    std::atomic<int> completed{0};
    const auto showProgress = [&] {
        if (bar) {
            bar->show(passedOver.load() + completed.load());
        }
    };

    BatchSteps steps;
    steps.stopRequested = shouldStop;
    steps.passedOver = [&](int) {
        ++passedOver;
        showProgress();
    };
    // Whatever cannot be made stops the run with the map dropped: none of its files is
    // named, and the old files stay. Memory that runs out is the runner's to report.
    steps.finished = [&](const BatchMap& made) {
        MapOutput& output = outputs[static_cast<std::size_t>(made.slot)];
        output.files.clear();
        try {
            for (const OutputFile& file :
                 encodeMapFiles(settings.files, settings.seed, made.number, made.map,
                                made.colorPicture, made.monoPicture, shouldStop)) {
                if (shouldStop()) {
                    return false;
                }
                StagedFile staged;
                if (QString failure = folder.stage(file.name, file.bytes, staged);
                    !failure.isEmpty()) {
                    failAt(made.number, std::move(failure));
                    failing = true;
                    return false;
                }
                output.files.push_back(std::move(staged));
            }
        } catch (const MapFileError& error) {
            failAt(made.number, QStringLiteral("cannot make %1: %2")
                                    .arg(folder.shownPath(error.name), error.reason));
            failing = true;
            return false;
        }
        return true;
    };
    steps.inOrder = [&](const BatchMap& made) {
        MapOutput& output = outputs[static_cast<std::size_t>(made.slot)];
        const NamingSection naming;
        if (QString error = StagedFile::commitTogether(output.files); !error.isEmpty()) {
            failAt(made.number, std::move(error));
            failing = true;
            return false;
        }
        outcome.writtenFiles += static_cast<int>(output.files.size());
        output.files.clear();
        ++completed;
        showProgress();
        return true;
    };

    const BatchOutcome made = runner.run(steps);
    outcome.completedMaps = completed.load();
    // The files of the maps dropped in flight go with their temporaries.
    outputs.clear();
    if (made.end == BatchOutcome::End::OutOfMemory && outcome.failure.isEmpty()) {
        outcome.failure =
            made.mapShortOfMemory != 0
                ? QStringLiteral("cannot make map %1: not enough memory").arg(made.mapShortOfMemory)
                : QStringLiteral("cannot make maps: not enough memory");
    } else if (made.end == BatchOutcome::End::Failed && outcome.failure.isEmpty()) {
        outcome.failure = QStringLiteral("cannot make maps: an unexpected failure");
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

    BatchPlan plan;
    plan.seed = settings.seed;
    plan.first = settings.first;
    plan.count = settings.count;
    plan.jobs = settings.jobs;
    plan.bytesPerMap = outputBytesPerMap(settings);
    plan.background = settings.files.background;
    BatchRunner runner(plan);
    if (!reportThreads(settings, runner.threads())) {
        if (bar) {
            bar->finish();
        }
        return WriteError;
    }
    const RunOutcome outcome = makeAndWriteMaps(settings, runner, folder, bar ? &*bar : nullptr);
    return endRun(settings, folder, bar, outcome);
}

}  // namespace orvalis
