// The real orvalis-cli where the machine holds it short: few threads, few processors,
// little memory, names it cannot take, and stopped the way a shell stops it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/tool_process.h"

namespace orvalis {
namespace {

using testing::entries;
using testing::readAll;

using testing::Launch;
using testing::ToolProcess;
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

// True when folder `b` holds exactly the files of folder `a`, byte for byte.
::testing::AssertionResult sameFolders(const QString& a, const QString& b) {
    const QStringList names = entries(a);
    if (entries(b) != names) {
        return ::testing::AssertionFailure() << "names differ: " << names.join(' ').toStdString()
                                             << " | " << entries(b).join(' ').toStdString();
    }
    for (const QString& name : names) {
        if (readAll(a + "/" + name) != readAll(b + "/" + name)) {
            return ::testing::AssertionFailure() << name.toStdString() << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

class CliLimits : public ::testing::Test {
protected:
    void SetUp() override {
        // The child may run as another user, which must be able to write here.
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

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
};

void PrintTo(const ThreadCase& value, std::ostream* out) {
    *out << value.name;
}

class CliThreads : public CliLimits, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(CliThreads, fewer_threads_than_asked_make_the_same_bytes) {
    const ThreadCase& row = GetParam();
    if (row.launch.processors > 0 && std::thread::hardware_concurrency() < 2) {
        GTEST_SKIP() << "one processor only";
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
                          "threads instead of 4\n"},
        ThreadCase{.name = "one_thread_allowed",
                   .arguments = {"-j", "4"},
                   .launch = processLimit(1),
                   .err = "orvalis-cli: only 1 of 4 threads could be started; making the maps on 1 "
                          "thread instead of 4\n"},
        ThreadCase{.name = "one_thread_allowed_quietly",
                   .arguments = {"-j", "4", "-q"},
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

// Every file of map 1 of seed 7 that the arguments ask for, by name, each holding
// "an older map", in a folder "out".
QStringList olderMapIn(const QString& folder, const QStringList& names) {
    QDir(folder).mkpath("out");
    for (const QString& name : names) {
        QFile file(folder + "/out/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write("an older map") != 12) {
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
                   .file = "island-7-0001-land.png"}),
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
