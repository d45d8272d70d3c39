// The real orvalis-cli on several threads: the same files for any number of them, and
// a run stopped while they are busy leaves only the files of whole maps, in map order.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <csignal>
#include <ostream>
#include <string>

#include "cli/batch.h"
#include "cli/options.h"
#include "support/files.h"
#include "support/same_folders.h"
#include "support/tool_process.h"

namespace orvalis {
namespace {

using testing::entries;
using testing::readAll;
using testing::sameFolders;

using testing::Result;
using testing::ToolProcess;

// The tool in `folder`; with a file size limit, in the child only, and with SIGXFSZ at
// its default, as every signal is, so the tool must stand the limit itself.
Result runCli(const QStringList& arguments, const QString& folder,
              rlim_t fileSizeLimit = RLIM_INFINITY) {
    return testing::runTool(arguments, folder, fileSizeLimit);
}

// The folder holds the files of maps 1 to K of the reference folder and nothing else,
// for some K, each byte for byte; returns K, or -1 if it does not.
int wholeMapsOf(const QString& folder, const QString& reference, int filesPerMap) {
    const QStringList names = entries(folder);
    const QStringList all = entries(reference);
    if (names.size() % filesPerMap != 0 || names != all.mid(0, names.size())) {
        return -1;
    }
    for (const QString& name : names) {
        if (readAll(folder + "/" + name) != readAll(reference + "/" + name)) {
            return -1;
        }
    }
    return static_cast<int>(names.size()) / filesPerMap;
}

struct Formats {
    const char* name;
    QStringList arguments;
    // The files of one map, where they are other than the pictures and the heightmap.
    int filesPerMap = 0;
};

void PrintTo(const Formats& value, std::ostream* out) {
    *out << value.name;
}

class CliJobs : public ::testing::TestWithParam<Formats> {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};
// Suites take the component's name first, so that ctest -R ^<component> finds them.
using cli_jobs = CliJobs;

TEST_P(CliJobs, any_number_of_threads_writes_the_same_files) {
    const QStringList common =
        QStringList{"--seed", "31", "--count", "30", "--quiet"} + GetParam().arguments;
    for (const char* jobs : {"1", "2", "7"}) {
        const Result result =
            runCli(common + QStringList{"--jobs", jobs, "--out", jobs}, dir.path());
        ASSERT_EQ(result.status, 0) << jobs << ": " << result.err.toStdString();
        EXPECT_EQ(result.err, "");
    }
    const int filesPerMap = GetParam().filesPerMap != 0
                                ? GetParam().filesPerMap
                                : 2 + (GetParam().arguments.contains("--heights") ? 1 : 0) +
                                      (GetParam().arguments.contains("--geojson") ? 1 : 0);
    EXPECT_EQ(entries(path("1")).size(), 30 * filesPerMap);
    EXPECT_TRUE(sameFolders(path("1"), path("2")));
    EXPECT_TRUE(sameFolders(path("1"), path("7")));
}

INSTANTIATE_TEST_SUITE_P(
    cli_jobs, CliJobs,
    ::testing::Values(
        Formats{.name = "bmp", .arguments = {"--format", "bmp"}},
        Formats{.name = "bmp_pfm", .arguments = {"--format", "bmp", "--heights", "pfm"}},
        Formats{.name = "png", .arguments = {"--format", "png"}},
        Formats{.name = "png_png16", .arguments = {"--format", "png", "--heights", "png16"}},
        Formats{.name = "png_on_a_coloured_sea",
                .arguments = {"--format", "png", "--background", "204080"}},
        Formats{.name = "svg_geojson_contours",
                .arguments = {"--format", "svg", "--geojson", "--contours"}},
        // Two pictures, 2 x 2 tiles of the heightmap, both masks, both splat files and the
        // normals, and the sidecar.
        Formats{.name = "terrain_in_tiles",
                .arguments = {"--format", "png", "--heights", "exr", "--size", "129", "--masks",
                              "--splat", "--normals", "--tiles", "2", "--json"},
                .filesPerMap = 2 + 4 * 6 + 1}),
    [](const ::testing::TestParamInfo<Formats>& param) { return std::string(param.param.name); });

TEST_F(cli_jobs, files_already_in_the_folder_are_replaced_whole) {
    const QStringList common = {"--seed", "31", "--count", "6", "--format", "png", "--quiet"};
    ASSERT_EQ(runCli(common + QStringList{"--out", "reference"}, dir.path()).status, 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    for (const QString& name : entries(path("reference"))) {
        QFile old(path("out/" + name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older map");
    }
    const Result result = runCli(common + QStringList{"--jobs", "3", "--out", "out"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(sameFolders(path("reference"), path("out")));
}

// The maps before the first one written are made only as far as their random draws, and
// map k is still the k-th map of the seed. No option sets the first map yet, so the
// run is driven through the tool's own entry point.
TEST_F(cli_jobs, maps_from_a_later_first_one_are_the_same_maps) {
    ASSERT_EQ(runCli({"--seed", "31", "--count", "9", "--format", "png", "--heights", "png16",
                      "--quiet", "--out", "all"},
                     dir.path())
                  .status,
              0);
    Settings settings;
    settings.seed = 31;
    settings.first = 5;
    settings.count = 5;
    settings.files.format = PictureFormat::Png;
    settings.files.heights = HeightFormat::Png16;
    settings.jobs = 3;
    settings.quiet = true;
    settings.out = QFile::encodeName(path("later"));
    ASSERT_EQ(runBatch(settings), 0);
    const QStringList names = entries(path("later"));
    EXPECT_EQ(names, entries(path("all")).mid(4 * 3));
    for (const QString& name : names) {
        EXPECT_EQ(readAll(path("later/" + name)), readAll(path("all/" + name)))
            << name.toStdString();
    }
}

class CliStopped : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};
using cli_jobs_stopped = CliStopped;

// The limit lets the files of the first maps through and stops a later one part way,
// while the other threads are busy with the maps after it.
TEST_F(cli_jobs_stopped, by_a_full_disk_leaves_whole_maps_one_line_and_status_1) {
    const QStringList common = {"--seed", "8", "--count", "60", "--format", "png", "--quiet"};
    ASSERT_EQ(runCli(common + QStringList{"--jobs", "1", "--out", "reference"}, dir.path()).status,
              0);
    const QStringList names = entries(path("reference"));
    qint64 limit = 0;
    for (int i = 0; i < 20; ++i) {
        limit = std::max<qint64>(limit, readAll(path("reference/" + names[i])).size());
    }
    int firstTooBig = -1;
    for (int i = 20; i < names.size() && firstTooBig < 0; ++i) {
        if (readAll(path("reference/" + names[i])).size() > limit) {
            firstTooBig = i / 2 + 1;
        }
    }
    ASSERT_GT(firstTooBig, 0) << "no later file is bigger than the first maps' files";

    const Result result =
        runCli(common + QStringList{"--jobs", "4", "--out", "out"}, dir.path(), limit);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.startsWith("orvalis-cli: cannot write out/island-8-"))
        << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(": File too large")) << result.err.toStdString();
    EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
    const int whole = wholeMapsOf(path("out"), path("reference"), 2);
    EXPECT_GE(whole, 0) << entries(path("out")).join(' ').toStdString();
    EXPECT_LT(whole, firstTooBig);
}

TEST_F(cli_jobs_stopped, by_sigterm_leaves_whole_maps_one_line_and_ends_by_the_signal) {
    ToolProcess process(
        {"--seed", "8", "--count", "1000000", "--jobs", "4", "--out", "out", "--quiet"},
        {.folder = QFile::encodeName(dir.path())});
    // The signal is meant to land while maps are on their way, so wait until the first
    // files are there; the run itself would take many minutes.
    QElapsedTimer waited;
    waited.start();
    const auto named = [&] { return QDir(path("out")).entryList(QDir::Files).size(); };
    while (named() < 8 && waited.elapsed() < 60000) {
        QThread::msleep(5);
    }
    ASSERT_GE(named(), 8);
    process.signal(SIGTERM);
    const Result result = process.finish();
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_TRUE(result.err.startsWith("orvalis-cli: ")) << result.err.toStdString();
    EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();

    const int whole = static_cast<int>(entries(path("out")).size()) / 2;
    ASSERT_GE(whole, 4);
    const QStringList again = {"--seed", "8", "--count", QString::number(whole),
                               "--jobs", "1", "--out",   "reference",
                               "--quiet"};
    ASSERT_EQ(runCli(again, dir.path()).status, 0);
    EXPECT_EQ(wholeMapsOf(path("out"), path("reference"), 2), whole)
        << entries(path("out")).join(' ').toStdString();
}

}  // namespace
}  // namespace orvalis
