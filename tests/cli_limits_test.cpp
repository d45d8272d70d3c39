// The real orvalis-cli where the machine holds it short: few threads, few processors,
// little memory, names it cannot take, and stopped the way a shell stops it; and the
// arguments it refuses, which the window refuses alike.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "process/processors.h"
#include "support/files.h"
#include "support/same_folders.h"
#include "support/tool_process.h"

namespace orvalis {
namespace {

using testing::entries;
using testing::readAll;
using testing::sameFolders;

using testing::Launch;
using testing::nobodyElse;
using testing::toolPath;
using testing::ToolProcess;
using testing::unreachableBy;
using Outcome = testing::Result;

QByteArrayList bytesOf(const QStringList& arguments) {
    QByteArrayList bytes;
    for (const QString& argument : arguments) {
        bytes += argument.toUtf8();
    }
    return bytes;
}

Outcome runCli(const QStringList& arguments, const QString& folder, Launch launch = {}) {
    launch.folder = QFile::encodeName(folder);
    return ToolProcess(bytesOf(arguments), launch).finish();
}

class CliLimits : public ::testing::Test {
protected:
    void SetUp() override {
        // The child may run as another user, which must be able to write here.
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Why the user that a test runs the tool as cannot reach the tool or this test's
    // folder, or empty where it can.
    QByteArray otherUserCannotRunHere() const {
        return unreachableBy(nobodyElse(), {toolPath(), QFile::encodeName(dir.path())});
    }

    QTemporaryDir dir;
};
// Suites take the component's name first, so that ctest -R ^<component> finds them.
using cli_limits = CliLimits;

// Each row holds the tool to fewer threads than --jobs asks for: the run says so in
// one line, unless --quiet, and writes the same bytes as a run on one thread.
struct ThreadCase {
    const char* name;
    QStringList arguments;
    Launch launch;
    QByteArray err;
    // The processors this test must be able to use for --jobs to be held by the limit
    // rather than by the processors first.
    int processors = 2;
};

void PrintTo(const ThreadCase& value, std::ostream* out) {
    *out << value.name;
}

class CliThreads : public CliLimits, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(CliThreads, fewer_threads_than_asked_make_the_same_bytes) {
    const ThreadCase& row = GetParam();
    if (usableProcessors() < row.processors) {
        GTEST_SKIP() << "needs " << row.processors << " processors, this process may use "
                     << usableProcessors();
    }
    if (row.launch.processLimit) {
        if (getuid() != 0) {
            // The limit would count every process of the test's own user.
            GTEST_SKIP() << "needs root to run the tool as a user of its own";
        }
        if (const QByteArray why = otherUserCannotRunHere(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
    }
    const QStringList common = {"--seed", "61", "--count", "6", "--heights", "png16", "--json"};
    ASSERT_EQ(runCli(common + QStringList{"-q", "-j", "1", "-o", "reference"}, dir.path()).status,
              0);
    const Outcome outcome =
        runCli(common + row.arguments + QStringList{"-o", "out"}, dir.path(), row.launch);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_TRUE(sameFolders(path("reference"), path("out")));
}

Launch processLimit(rlim_t threads) {
    Launch launch;
    launch.processLimit = threads;
    return launch;
}

Launch processors(int count) {
    Launch launch;
    launch.processors = count;
    return launch;
}

INSTANTIATE_TEST_SUITE_P(
    cli, CliThreads,
    ::testing::Values(
        ThreadCase{.name = "three_threads_allowed",
                   .arguments = {"-j", "4"},
                   .launch = processLimit(3),
                   .err = "orvalis-cli: only 3 of 4 threads could be started; making the maps on 3 "
                          "threads instead of 4\n",
                   .processors = 4},
        ThreadCase{.name = "one_thread_allowed",
                   .arguments = {"-j", "2"},
                   .launch = processLimit(1),
                   .err = "orvalis-cli: only 1 of 2 threads could be started; making the maps on 1 "
                          "thread instead of 2\n"},
        ThreadCase{.name = "one_thread_allowed_quietly",
                   .arguments = {"-j", "2", "-q"},
                   .launch = processLimit(1),
                   .err = ""},
        ThreadCase{
            .name = "more_jobs_than_processors",
            .arguments = {"-j", "3"},
            .launch = processors(2),
            .err = "orvalis-cli: this process may use 2 processors; making the maps on 2 threads "
                   "instead of 3\n"},
        ThreadCase{.name = "more_jobs_than_processors_quietly",
                   .arguments = {"-j", "3", "-q"},
                   .launch = processors(2),
                   .err = ""}),
    [](const ::testing::TestParamInfo<ThreadCase>& param) {
        return std::string(param.param.name);
    });

// The tool that the rows of an address space limit run. A sanitizer's shadow memory
// needs an unlimited address space, so where the tests are built with one these rows
// take the plain build that ORVALIS_PLAIN_CLI names (scripts/test.sh names the
// package's), and skip without one.
QByteArray toolWithoutSanitizers() {
    const QByteArray named = qgetenv("ORVALIS_PLAIN_CLI");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return named;
#else
    return named.isEmpty() ? toolPath() : named;
#endif
}

// Each row holds the tool to a limit of memory or of threads, for a kind of output: it
// never aborts, and makes the same bytes as a run on one thread, with at most one line
// that it runs on fewer threads; or, where a row allows it, refuses at once with one
// line and writes nothing, as where not even one map fits.
struct HeldCase {
    const char* name;
    QStringList arguments;
    // --jobs for the held runs, where not the default.
    QStringList jobs = {};
    // The address space (prlimit --as), in bytes above the least in which the tool
    // makes one map on one thread, which depends on the libraries the build loads.
    std::optional<rlim_t> addressSpaceAbove{};
    // The processes and threads of the tool's user (prlimit --nproc).
    std::optional<rlim_t> processLimit{};
    // Runs started at once under the one limit.
    int together = 1;
    bool mayRefuse = false;
};

constexpr rlim_t MB = 1000 * 1000;

// The least address space, to the megabyte, in which the tool makes one map on one
// thread; 0 if it makes none even in 4 GB. Found once per tool.
rlim_t leastAddressSpace(const QByteArray& tool, const QString& folder) {
    static QByteArray measured;
    static rlim_t least = 0;
    if (measured == tool) {
        return least;
    }
    const auto makesAMap = [&](rlim_t limit) {
        Launch launch;
        launch.program = tool;
        launch.folder = QFile::encodeName(folder);
        launch.addressSpace = limit;
        const QByteArray out = "least-" + QByteArray::number(quint64(limit));
        const bool made = ToolProcess({"-s", "7", "-n", "1", "-j", "1", "-q", "-o", out}, launch)
                              .finish()
                              .status == 0;
        QDir(folder + "/" + QString::fromLatin1(out)).removeRecursively();
        return made;
    };
    rlim_t below = 16 * MB;
    rlim_t enough = 4000 * MB;
    if (!makesAMap(enough)) {
        enough = 0;
    } else {
        while (enough - below > MB) {
            const rlim_t middle = below + (enough - below) / 2;
            (makesAMap(middle) ? enough : below) = middle;
        }
    }
    measured = tool;
    least = enough;
    return least;
}

// GDAL and its hundred libraries are loaded only by a run that asks for a place or a
// GIS file. In the least room in which the tool makes a map, each such run says that
// GDAL cannot be loaded and writes nothing, and with room for GDAL it makes its files.
struct GdalCase {
    const char* name;
    QStringList arguments;
    int refusedStatus = 1;
};

void PrintTo(const GdalCase& value, std::ostream* out) {
    *out << value.name;
}

class CliHeldGdal : public CliLimits, public ::testing::WithParamInterface<GdalCase> {};

TEST_P(CliHeldGdal, gdal_is_loaded_only_by_the_runs_that_need_it) {
    const GdalCase& row = GetParam();
    Launch launch;
    launch.program = toolWithoutSanitizers();
    if (launch.program.isEmpty()) {
        GTEST_SKIP() << "the tool is built with a sanitizer, whose shadow memory needs an "
                        "unlimited address space, and ORVALIS_PLAIN_CLI names no other";
    }
    const QStringList common = QStringList{"--seed", "7", "-n", "1", "-j", "1", "-q"} + row.arguments;
    const Outcome unlimited = runCli(common + QStringList{"-o", "reference"}, dir.path(), launch);
    if (unlimited.err.contains("has no GDAL")) {
        GTEST_SKIP() << "this build has no GDAL";
    }
    ASSERT_EQ(unlimited.status, 0) << unlimited.err.toStdString();
    const rlim_t least = leastAddressSpace(launch.program, dir.path());
    if (least == 0) {
        GTEST_SKIP() << "the tool makes no map in any address space up to 4 GB here";
    }

    launch.addressSpace = least;
    const Outcome refused = runCli(common + QStringList{"-o", "refused"}, dir.path(), launch);
    EXPECT_EQ(refused.signal, 0);
    EXPECT_EQ(refused.status, row.refusedStatus);
    EXPECT_TRUE(refused.err.contains("cannot load GDAL: ")) << refused.err.toStdString();
    EXPECT_TRUE(entries(path("refused")).isEmpty());

    launch.addressSpace = least + 1000 * 1000 * 1000;
    const Outcome made = runCli(common + QStringList{"-o", "made"}, dir.path(), launch);
    EXPECT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_TRUE(sameFolders(path("reference"), path("made")));
}

INSTANTIATE_TEST_SUITE_P(
    cli, CliHeldGdal,
    ::testing::Values(GdalCase{.name = "geotiff", .arguments = {"--heights", "tif"}},
                      GdalCase{.name = "geopackage", .arguments = {"--gpkg"}},
                      // A place is checked with the options, before any map.
                      GdalCase{.name = "place",
                               .arguments = {"--geojson", "--crs", "EPSG:32633", "--origin",
                                             "500000,4000000", "--cell-size", "30"},
                               .refusedStatus = 2}),
    [](const ::testing::TestParamInfo<GdalCase>& param) { return std::string(param.param.name); });

void PrintTo(const HeldCase& value, std::ostream* out) {
    *out << value.name;
}

class CliHeld : public CliLimits, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(CliHeld, never_aborts_and_makes_the_same_bytes_or_none) {
    const HeldCase& row = GetParam();
    Launch launch;
    launch.folder = QFile::encodeName(dir.path());
    if (row.addressSpaceAbove) {
        launch.program = toolWithoutSanitizers();
        if (launch.program.isEmpty()) {
            GTEST_SKIP() << "the tool is built with a sanitizer, whose shadow memory needs an "
                            "unlimited address space, and ORVALIS_PLAIN_CLI names no other";
        }
        const rlim_t least = leastAddressSpace(launch.program, dir.path());
        if (least == 0) {
            GTEST_SKIP() << "the tool makes no map in any address space up to 4 GB here";
        }
        launch.addressSpace = least + *row.addressSpaceAbove;
    }
    if (row.processLimit) {
        if (getuid() != 0) {
            GTEST_SKIP() << "needs root to run the tool as a user of its own";
        }
        if (const QByteArray why = otherUserCannotRunHere(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        launch.processLimit = row.processLimit;
    }
    const QStringList common = QStringList{"--seed", "7"} + row.arguments;
    Launch unlimited;
    unlimited.program = launch.program;
    ASSERT_EQ(
        runCli(common + QStringList{"-q", "-j", "1", "-o", "reference"}, dir.path(), unlimited)
            .status,
        0);

    std::vector<std::unique_ptr<ToolProcess>> runs;
    for (int i = 0; i < row.together; ++i) {
        const QStringList out = {"-o", QStringLiteral("out%1").arg(i)};
        runs.push_back(std::make_unique<ToolProcess>(bytesOf(common + row.jobs + out), launch));
    }
    for (int i = 0; i < row.together; ++i) {
        SCOPED_TRACE(i);
        const Outcome outcome = runs[static_cast<std::size_t>(i)]->finish();
        const QString out = path(QStringLiteral("out%1").arg(i));
        EXPECT_EQ(outcome.signal, 0) << outcome.err.toStdString();
        if (outcome.status == 0) {
            EXPECT_TRUE(sameFolders(path("reference"), out));
            EXPECT_TRUE(outcome.err.isEmpty() ||
                        (outcome.err.count('\n') == 1 && outcome.err.endsWith('\n') &&
                         outcome.err.contains("; making the maps on ")))
                << outcome.err.toStdString();
        } else {
            EXPECT_TRUE(row.mayRefuse) << outcome.err.toStdString();
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.err, "orvalis-cli: cannot make maps: not enough memory\n");
            EXPECT_TRUE(entries(out).isEmpty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    cli, CliHeld,
    ::testing::Values(
        // Fifteen threads asked for where the memory holds a few: fewer, not an abort.
        HeldCase{.name = "fifteen_threads_in_room_for_a_few",
                 .arguments = {"-n", "50"},
                 .jobs = {"-j", "15"},
                 .addressSpaceAbove = 32 * MB},
        // As many threads as the memory holds with their maps, not only their stacks.
        HeldCase{.name = "the_default_threads_in_room_for_two",
                 .arguments = {"-n", "100"},
                 .addressSpaceAbove = 12 * MB},
        HeldCase{.name = "heights_masks_and_sidecar_in_room_for_a_few",
                 .arguments = {"-n", "12", "-f", "png", "--heights", "png16", "--size", "257",
                               "--masks", "--json"},
                 .addressSpaceAbove = 40 * MB},
        HeldCase{.name = "vectors_in_room_for_a_few",
                 .arguments = {"-n", "12", "-f", "svg", "--geojson", "--contours"},
                 .addressSpaceAbove = 32 * MB},
        // A map of this size takes more than the room: refused at once.
        HeldCase{.name = "the_largest_heights_and_masks_in_too_little_room",
                 .arguments = {"-n", "1", "--size", "8193", "--heights", "png16", "--masks"},
                 .addressSpaceAbove = 470 * MB,
                 .mayRefuse = true},
        // Two runs of one user share its limit, each starting what it can.
        HeldCase{.name = "two_runs_under_16_threads",
                 .arguments = {"-n", "30"},
                 .jobs = {"-j", "15"},
                 .processLimit = 16,
                 .together = 2},
        HeldCase{.name = "terrain_tiles_under_3_threads",
                 .arguments = {"-n", "6", "-f", "png", "--heights", "exr", "--size", "129",
                               "--tiles", "2", "--splat", "--normals"},
                 .jobs = {"-j", "8"},
                 .processLimit = 3},
        HeldCase{.name = "two_runs_of_vectors_under_3_threads",
                 .arguments = {"-n", "12", "-f", "svg", "--geojson", "--contours"},
                 .jobs = {"-j", "8"},
                 .processLimit = 3,
                 .together = 2}),
    [](const ::testing::TestParamInfo<HeldCase>& param) { return std::string(param.param.name); });

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The given files, each holding "an older map", in a folder "out"; returns its entries.
QStringList olderMapIn(const QString& folder, const QStringList& names) {
    QDir(folder).mkpath("out");
    for (const QString& name : names) {
        if (!writeFile(folder + "/out/" + name, "an older map")) {
            return {};
        }
    }
    return entries(folder + "/out");
}

// Memory runs out at one place of a map's work, as the environment asks: the run ends
// with one line that names the file and status 1, and not one name of the map changes.
struct MemoryCase {
    const char* place;
    QStringList arguments;
    // The file whose making fails.
    const char* file;
};

void PrintTo(const MemoryCase& value, std::ostream* out) {
    *out << value.place;
}

class CliMemory : public CliLimits, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(CliMemory, short_memory_leaves_the_old_files_as_they_were) {
    const MemoryCase& row = GetParam();
    const QStringList common = QStringList{"--seed", "7"} + row.arguments;
    ASSERT_EQ(runCli(common + QStringList{"-q", "-o", "reference"}, dir.path()).status, 0);
    const QStringList names = olderMapIn(dir.path(), entries(path("reference")));
    ASSERT_FALSE(names.isEmpty());
    ASSERT_TRUE(names.contains(row.file));

    Launch launch;
    launch.environment = {"ORVALIS_FAIL_ALLOCATION=" + QByteArray(row.place)};
    const Outcome outcome = runCli(common + QStringList{"-o", "out"}, dir.path(), launch);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "seed 7\n");
    EXPECT_EQ(outcome.err,
              "orvalis-cli: cannot make out/" + QByteArray(row.file) + ": not enough memory\n");
    EXPECT_EQ(entries(path("out")), names);
    for (const QString& name : names) {
        EXPECT_EQ(readAll(path("out/" + name)), "an older map") << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    cli, CliMemory,
    ::testing::Values(
        MemoryCase{.place = "picture", .arguments = {}, .file = "island-7-0001-color.bmp"},
        MemoryCase{
            .place = "picture", .arguments = {"-f", "png"}, .file = "island-7-0001-color.png"},
        MemoryCase{
            .place = "enlarge", .arguments = {"--scale", "3"}, .file = "island-7-0001-color.bmp"},
        MemoryCase{.place = "encode",
                   .arguments = {"-f", "png", "--scale", "2"},
                   .file = "island-7-0001-color.png"},
        MemoryCase{.place = "resample",
                   .arguments = {"--heights", "pfm", "--size", "513"},
                   .file = "island-7-0001-height.pfm"},
        MemoryCase{.place = "heights",
                   .arguments = {"--heights", "pfm"},
                   .file = "island-7-0001-height.pfm"},
        MemoryCase{.place = "heights",
                   .arguments = {"--heights", "r16", "--size", "33"},
                   .file = "island-7-0001-height.r16"},
        MemoryCase{.place = "grey",
                   .arguments = {"--heights", "png16", "--json"},
                   .file = "island-7-0001-height.png"},
        MemoryCase{.place = "exr",
                   .arguments = {"--heights", "exr", "--size", "100"},
                   .file = "island-7-0001-height.exr"},
        MemoryCase{.place = "mask",
                   .arguments = {"--masks", "--size", "64"},
                   .file = "island-7-0001-land.png"},
        // The terrain files: the rivers' discs for the splat maps, the heights for the
        // normals, and a tile's image.
        MemoryCase{.place = "mask",
                   .arguments = {"--splat", "--size", "513"},
                   .file = "island-7-0001-splat.png"},
        MemoryCase{
            .place = "resample", .arguments = {"--normals"}, .file = "island-7-0001-normal.png"},
        MemoryCase{.place = "grey",
                   .arguments = {"--normals", "--tiles", "11"},
                   .file = "island-7-0001-normal_x0_y0.png"}),
    [](const ::testing::TestParamInfo<MemoryCase>& param) {
        std::string name = param.param.place;
        for (const QString& argument : param.param.arguments) {
            for (const QChar c : argument) {
                if (c.isLetterOrNumber()) {
                    name += c.toLatin1();
                }
            }
        }
        return name;
    });

// A name of the second map that cannot take its file: the run stops with one line and
// status 1, map 1 is whole, and not one name of maps 2 and 3 changed. A folder, and an
// immutable file, are seen before any name of the map changes; an immutable file that
// the tool may not read is found only by its rename, after the names before it, which
// get their old files back.
struct NameCase {
    const char* name;
    // The name in the way, in map 2's files.
    const char* file;
    // A folder; an immutable file; in a sticky folder, a file of a third user.
    enum class Obstacle { Folder, Immutable, OthersFile } obstacle;
    // The tool runs as another user, owner of the output folder, who cannot read the
    // immutable file.
    bool otherUser;
    const char* reason;
};

void PrintTo(const NameCase& value, std::ostream* out) {
    *out << value.name;
}

class CliNames : public CliLimits, public ::testing::WithParamInterface<NameCase> {};

// Sets or clears the immutable flag; needs CAP_LINUX_IMMUTABLE and a file system
// that keeps the flag.
bool setImmutable(const QString& file, bool immutable) {
    const int descriptor = open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool done = descriptor >= 0 && ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 &&
                      ioctl(descriptor, FS_IOC_SETFLAGS,
                            (flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                             &flags)) == 0;
    if (descriptor >= 0) {
        close(descriptor);
    }
    return done;
}

TEST_P(CliNames, a_name_in_the_way_changes_none_of_its_maps_names) {
    const NameCase& row = GetParam();
    if (row.otherUser && getuid() != 0) {
        GTEST_SKIP() << "needs root to run the tool as another user";
    }
    if (row.otherUser) {
        if (const QByteArray why = otherUserCannotRunHere(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
    }
    const QStringList common = {"--seed", "7", "--count", "3", "--heights", "pfm", "--json"};
    ASSERT_EQ(runCli(common + QStringList{"-q", "-o", "reference"}, dir.path()).status, 0);
    const QStringList all = entries(path("reference"));
    QStringList names = olderMapIn(dir.path(), all);
    ASSERT_EQ(names, all);
    const QString blocked = path("out/") + row.file;
    ASSERT_TRUE(QFile::remove(blocked));
    if (row.obstacle == NameCase::Obstacle::Folder) {
        ASSERT_TRUE(QDir().mkdir(blocked));
    } else {
        ASSERT_TRUE(writeFile(blocked, "an older map"));
    }
    if (row.obstacle == NameCase::Obstacle::Immutable) {
        ASSERT_EQ(chmod(QFile::encodeName(blocked).constData(), row.otherUser ? 0 : 0644), 0);
        if (!setImmutable(blocked, true)) {
            GTEST_SKIP() << "cannot make a file immutable here: " << std::strerror(errno);
        }
    }
    Launch launch;
    if (row.otherUser) {
        launch.user = nobodyElse();
    }
    const QByteArray out = QFile::encodeName(path("out"));
    if (row.obstacle == NameCase::Obstacle::OthersFile) {
        // The folder is everyone's, as /tmp is; the tool's user owns every old file but
        // the one in the way.
        ASSERT_EQ(chmod(out.constData(), 01777), 0);
        for (const QString& name : names) {
            ASSERT_EQ(chown(QFile::encodeName(path("out/" + name)).constData(), *launch.user,
                            *launch.user),
                      0);
        }
        ASSERT_EQ(chown(QFile::encodeName(blocked).constData(), *launch.user + 1, *launch.user + 1),
                  0);
    } else if (row.otherUser) {
        ASSERT_EQ(chown(out.constData(), *launch.user, *launch.user), 0);
    }

    const Outcome outcome = runCli(common + QStringList{"-o", "out"}, dir.path(), launch);
    if (row.obstacle == NameCase::Obstacle::Immutable) {
        setImmutable(blocked, false);
    }
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "orvalis-cli: cannot write out/" + QByteArray(row.file) + ": " + row.reason + "\n");
    EXPECT_EQ(entries(path("out")), names);
    for (const QString& name : names) {
        const QByteArray expected =
            name.contains("-0001") ? readAll(path("reference/" + name)) : "an older map";
        if (row.obstacle != NameCase::Obstacle::Folder || name != row.file) {
            EXPECT_EQ(readAll(path("out/" + name)), expected) << name.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    cli, CliNames,
    ::testing::Values(NameCase{.name = "folder_at_the_colour_map",
                               .file = "island-7-0002-color.bmp",
                               .obstacle = NameCase::Obstacle::Folder,
                               .otherUser = false,
                               .reason = "Is a directory"},
                      NameCase{.name = "folder_at_the_mono_map",
                               .file = "island-7-0002-mono.bmp",
                               .obstacle = NameCase::Obstacle::Folder,
                               .otherUser = false,
                               .reason = "Is a directory"},
                      NameCase{.name = "folder_at_the_heightmap",
                               .file = "island-7-0002-height.pfm",
                               .obstacle = NameCase::Obstacle::Folder,
                               .otherUser = false,
                               .reason = "Is a directory"},
                      NameCase{.name = "folder_at_the_sidecar",
                               .file = "island-7-0002.json",
                               .obstacle = NameCase::Obstacle::Folder,
                               .otherUser = false,
                               .reason = "Is a directory"},
                      NameCase{.name = "immutable_mono_map",
                               .file = "island-7-0002-mono.bmp",
                               .obstacle = NameCase::Obstacle::Immutable,
                               .otherUser = false,
                               .reason = "Operation not permitted"},
                      NameCase{.name = "immutable_sidecar",
                               .file = "island-7-0002.json",
                               .obstacle = NameCase::Obstacle::Immutable,
                               .otherUser = false,
                               .reason = "Operation not permitted"},
                      NameCase{.name = "unreadable_immutable_mono_map",
                               .file = "island-7-0002-mono.bmp",
                               .obstacle = NameCase::Obstacle::Immutable,
                               .otherUser = true,
                               .reason = "Operation not permitted"},
                      NameCase{.name = "unreadable_immutable_sidecar",
                               .file = "island-7-0002.json",
                               .obstacle = NameCase::Obstacle::Immutable,
                               .otherUser = true,
                               .reason = "Operation not permitted"},
                      NameCase{.name = "another_users_heightmap_in_a_sticky_folder",
                               .file = "island-7-0002-height.pfm",
                               .obstacle = NameCase::Obstacle::OthersFile,
                               .otherUser = true,
                               .reason = "Operation not permitted"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

// The names of new folders must outlast a power cut as the files in them do: every
// folder the tool creates is synced, and so is the folder that received the first of
// them. strace records the tool's fsync calls and the folder each one was given.
TEST_F(cli_limits, every_folder_made_and_the_one_that_received_it_are_synced) {
    if (access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "no strace";
    }
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    struct Row {
        const char* existing;
        QStringList synced;
    };
    for (const Row& row : {Row{.existing = "", .synced = {"", "/np", "/np/a", "/np/a/b"}},
                           Row{.existing = "np", .synced = {"/np", "/np/a", "/np/a/b"}},
                           Row{.existing = "np/a/b", .synced = {"/np/a/b"}}}) {
        SCOPED_TRACE(row.existing);
        QDir(path("np")).removeRecursively();
        if (*row.existing != '\0') {
            ASSERT_TRUE(QDir(dir.path()).mkpath(row.existing));
        }
        const QString log = path("fsync.log");
        Launch launch;
        // The leak check cannot run under ptrace.
        launch.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
        launch.folder = QFile::encodeName(dir.path());
        launch.program = "/usr/bin/strace";
        const Outcome outcome =
            ToolProcess({"-f", "-qq", "-y", "-e", "trace=fsync", "-o", QFile::encodeName(log),
                         testing::toolPath(), "--seed", "7", "--quiet", "--out", "np/a/b"},
                        launch)
                .finish();
        ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
        // Lines such as 1234 fsync(5</tmp/x/np>) = 0; the files' own are not folders.
        QStringList synced;
        for (const QByteArray& line : readAll(log).split('\n')) {
            const qsizetype start = line.indexOf("fsync(");
            const qsizetype open = line.indexOf('<', start);
            const qsizetype close = line.indexOf(">)", open);
            if (start < 0 || open < 0 || close < 0 || !line.mid(close).contains("= 0")) {
                continue;
            }
            const QString folder = QString::fromUtf8(line.mid(open + 1, close - open - 1));
            if (QFileInfo(folder).isDir() && !synced.contains(folder.mid(root.size()))) {
                synced += folder.mid(root.size());
            }
        }
        synced.sort();
        EXPECT_EQ(synced, row.synced) << readAll(log).toStdString();
        QFile::remove(log);
    }
}

// A run killed outright with temporaries named from the start leaves no more of them
// than its maps in flight hold, and the next run in the folder removes those, but no
// other user's, no live process's (a writer holds its temporaries locked) and none
// changed a moment ago.
TEST_F(cli_limits, a_killed_runs_temporaries_go_at_the_next_run) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    constexpr int Jobs = 4;
    {
        Launch launch;
        launch.folder = QFile::encodeName(dir.path());
        launch.environment = {"ORVALIS_NO_TMPFILE=1"};
        ToolProcess child({"--seed", "5", "--count", "100000", "--format", "png", "--jobs",
                           QByteArray::number(Jobs), "--out", "out", "--quiet"},
                          launch);
        const auto started = std::chrono::steady_clock::now();
        while (QDir(path("out")).entryList(QDir::Files).size() < 20 &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        kill(child.id(), SIGKILL);
        EXPECT_EQ(child.finish().signal, SIGKILL);
    }
    const auto temporaries = [&] {
        QStringList names = entries(path("out"));
        names.removeIf([](const QString& name) { return !name.contains(".orvalis-tmp-"); });
        return names;
    };
    // Two maps a thread in flight, two files each.
    EXPECT_LE(temporaries().size(), 2 * Jobs * 2) << temporaries().join(' ').toStdString();

    const QStringList kept = {".a.orvalis-tmp-OTHERS", ".b.orvalis-tmp-LOCKED",
                              ".c.orvalis-tmp-FRESH1", ".d.orvalis-tmp-SHORT",
                              "e.orvalis-tmp-NODOTS"};
    for (const QString& name : kept) {
        ASSERT_TRUE(writeFile(path("out/" + name), "kept"));
    }
    // Only root can give a file to another user; otherwise it stays the test's own.
    const bool othersFile =
        getuid() == 0 && chown(QFile::encodeName(path("out/" + kept[0])).constData(), nobodyElse(),
                               nobodyElse()) == 0;
    const int locked =
        open(QFile::encodeName(path("out/" + kept[1])).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(locked, LOCK_SH), 0);
    // Old enough to be stale, all but the fresh one.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    ASSERT_TRUE(writeFile(path("out/" + kept[2]), "kept"));

    const Outcome outcome =
        runCli({"--seed", "5", "--format", "png", "--out", "out", "--quiet"}, dir.path());
    close(locked);
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    QStringList expected = kept;
    if (!othersFile) {
        expected.removeFirst();
    }
    EXPECT_EQ(temporaries(), expected);
}

// The tool and the window read their arguments the same way: as bytes, echoed with
// control characters and bytes that are not UTF-8 escaped, a value option refused
// when given twice, status 2.
struct ArgumentCase {
    const char* name;
    QByteArrayList arguments;
    // The program's line, after its name.
    QByteArray line;
};

void PrintTo(const ArgumentCase& value, std::ostream* out) {
    *out << value.name;
}

class ProgramArguments : public CliLimits, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ProgramArguments, are_refused_alike_by_both_programs) {
    const ArgumentCase& row = GetParam();
    // Qt's own folder for the window, which it wants private.
    const QByteArray runtime = QFile::encodeName(path(".runtime"));
    ASSERT_EQ(mkdir(runtime.constData(), 0700), 0);
    struct Program {
        QByteArray path;
        QByteArray name;
        QByteArray hint;
    };
    for (const Program& program :
         {Program{.path = testing::toolPath(),
         .name = "orvalis-cli",
         .hint = "Try 'orvalis-cli --help'.\n"},
          Program{.path = ORVALIS_WINDOW, .name = "orvalis", .hint = ""}}) {
        SCOPED_TRACE(program.name.toStdString());
        Launch launch;
        launch.folder = QFile::encodeName(dir.path());
        // The window reads its arguments again once it has a display.
        launch.environment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime};
        launch.program = program.path;
        const Outcome outcome = ToolProcess(row.arguments, launch).finish();
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, program.name + ": " + row.line + "\n" + program.hint);
    }
    EXPECT_EQ(entries(dir.path()), QStringList{".runtime"});
}

INSTANTIATE_TEST_SUITE_P(
    cli, ProgramArguments,
    ::testing::Values(
        ArgumentCase{
            .name = "seed_with_an_escape_sequence_and_a_newline",
            .arguments = {"--seed", "\x1b[31mX\n"},
            .line = "--seed must be a whole number from 0 to 4294967295, not '\\e[31mX\\n'"},
        ArgumentCase{.name = "seed_not_utf8",
                     .arguments = {"--seed", "\xff"},
                     .line = "--seed must be a whole number from 0 to 4294967295, not '\\xff'"},
        ArgumentCase{.name = "seed_given_twice",
                     .arguments = {"--seed", "1", "--seed", "2"},
                     .line = "--seed is given more than once; give it once"},
        ArgumentCase{.name = "seed_given_twice_alike",
                     .arguments = {"--seed=7", "--seed", "7"},
                     .line = "--seed is given more than once; give it once"},
        ArgumentCase{.name = "stray_argument_not_utf8",
                     .arguments = {"caf\xe9\t"},
                     .line = "unexpected argument 'caf\\xe9\\t'"}),
    [](const ::testing::TestParamInfo<ArgumentCase>& param) {
        return std::string(param.param.name);
    });

// A second Ctrl-C while the first is being handled, the maps in flight still finishing
// their stage, ends the run at once by the signal: no name has changed, and nothing is
// left but hidden temporaries.
TEST_F(cli_limits, a_second_interrupt_ends_the_run_at_once) {
    const QStringList names =
        olderMapIn(dir.path(), {"island-3-0001-color.bmp", "island-3-0001-height.png",
                                "island-3-0001-mono.bmp", "island-3-0002-color.bmp",
                                "island-3-0002-height.png", "island-3-0002-mono.bmp"});
    ASSERT_EQ(names.size(), 6);
    for (const QByteArray& named : {QByteArray(), QByteArray("ORVALIS_NO_TMPFILE=1")}) {
        SCOPED_TRACE(named.toStdString());
        Launch launch;
        launch.folder = QFile::encodeName(dir.path());
        if (!named.isEmpty()) {
            launch.environment = {named};
        }
        // Each map's heightmap takes a good part of a second to encode.
        ToolProcess child({"--seed", "3", "--count", "2", "--heights", "png16", "--size", "4097",
                           "--jobs", "2", "--out", "out", "--quiet"},
                          launch);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(child.id(), SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(child.id(), SIGINT);
        const Outcome outcome = child.finish();
        EXPECT_EQ(outcome.signal, SIGINT) << outcome.err.toStdString();
        // Ended before the first interrupt's line.
        EXPECT_EQ(outcome.err, "");
        QStringList left = entries(path("out"));
        left.removeIf([](const QString& name) {
            return name.startsWith('.') && name.contains(".orvalis-tmp-");
        });
        EXPECT_EQ(left, names);
        for (const QString& name : names) {
            EXPECT_EQ(readAll(path("out/" + name)), "an older map") << name.toStdString();
        }
    }
}

// A run to a late first map shows its progress while it passes over the maps before
// it, as it does for the maps it writes; one map written is no reason for no bar.
TEST_F(cli_limits, the_bar_moves_while_the_maps_before_the_first_are_passed_over) {
    Launch launch;
    launch.folder = QFile::encodeName(dir.path());
    launch.stderrTerminal = true;
    const Outcome outcome =
        ToolProcess({"--seed", "9", "--first", "400", "--count", "1", "--format", "png"}, launch)
            .finish();
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.startsWith("\r[----------------------------------------]   0% 0/400"))
        << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains("]  50% 200/400")) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.endsWith("] 100% 400/400\r\n")) << outcome.err.toStdString();
    EXPECT_EQ(outcome.err.count("\r["), 101);
}

// A terminal sends Ctrl-C to the whole foreground job: the shell and the tool it runs.
// The shell goes on with its loop when the tool exits by itself, and stops when the
// tool ends by the signal.
TEST_F(cli_limits, a_shell_loop_stops_at_the_first_interrupt) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        const QByteArray script =
            QByteArrayLiteral("for seed in 1 2 3; do '") + testing::toolPath() +
            "' --seed \"$seed\" --count 400 --format png --out out --quiet; done; echo ended";
        Launch launch;
        launch.folder = QFile::encodeName(dir.path());
        launch.ownGroup = true;
        launch.program = "/bin/bash";
        ToolProcess shell({"-c", script}, launch);
        // The signal is meant to land while the tool is writing maps.
        const auto started = std::chrono::steady_clock::now();
        while (QDir(path("out")).entryList(QDir::Files).size() < 4 &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(-shell.id(), signal);
        const Outcome outcome = shell.finish();
        EXPECT_EQ(outcome.signal, signal) << outcome.status;
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.startsWith("orvalis-cli: interrupted after "))
            << outcome.err.toStdString();
        EXPECT_EQ(outcome.err.count('\n'), 1) << outcome.err.toStdString();
        QDir(path("out")).removeRecursively();
    }
}

}  // namespace
}  // namespace orvalis
