// Runs the real orvalis-cli in a temporary folder.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/resource.h>

#include <bit>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "map/make_map.h"

namespace orvalis {
namespace {

struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Result runCli(const QStringList& arguments, const QString& workingFolder,
              rlim_t fileSizeLimit = RLIM_INFINITY) {
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    if (fileSizeLimit != RLIM_INFINITY) {
        // In the child only: writes past the limit fail part way, as on a full disk.
        process.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(QStringLiteral(ORVALIS_CLI), arguments);
    Result result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return result;
    }
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class Cli : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(Cli, writes_two_pictures_and_a_heightmap_per_map_into_a_new_folder) {
    const Result result = runCli(
        {"--seed", "7", "--count", "3", "--heights", "pfm", "--out", "maps/seven"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(
        entries(path("maps/seven")),
        (QStringList{
            "island-7-0001-color.bmp", "island-7-0001-height.pfm", "island-7-0001-mono.bmp",
            "island-7-0002-color.bmp", "island-7-0002-height.pfm", "island-7-0002-mono.bmp",
            "island-7-0003-color.bmp", "island-7-0003-height.pfm", "island-7-0003-mono.bmp"}));
    EXPECT_TRUE(result.out.startsWith("seed 7\n")) << result.out.toStdString();
    // stderr is no terminal here, so no progress bar.
    EXPECT_EQ(result.err, "");
}

TEST_F(Cli, quiet_prints_nothing_and_png_formats_take_the_png_extension) {
    const Result result =
        runCli({"--seed=12", "--format", "png", "--heights", "png16", "--quiet"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(entries(dir.path()),
              (QStringList{"island-12-0001-color.png", "island-12-0001-height.png",
                           "island-12-0001-mono.png"}));
}

TEST_F(Cli, the_same_seed_writes_the_same_bytes) {
    for (const QStringList& formats :
         {QStringList{"--heights", "pfm"}, QStringList{"--format", "png", "--heights", "png16"}}) {
        SCOPED_TRACE(formats.join(' ').toStdString());
        const QStringList common =
            QStringList{"--seed", "4294967295", "--count", "2", "--quiet"} + formats;
        ASSERT_EQ(runCli(common + QStringList{"--out", "a"}, dir.path()).status, 0);
        ASSERT_EQ(runCli(common + QStringList{"--out", "b"}, dir.path()).status, 0);
        const QStringList names = entries(path("a"));
        ASSERT_EQ(names.size(), 6);
        EXPECT_EQ(entries(path("b")), names);
        for (const QString& name : names) {
            EXPECT_EQ(readAll(path("a/" + name)), readAll(path("b/" + name))) << name.toStdString();
        }
        QDir(path("a")).removeRecursively();
        QDir(path("b")).removeRecursively();
    }
}

bool imageIs(const QString& file, const Surface& surface) {
    const QImage image = QImage(file).convertToFormat(QImage::Format_RGB32);
    if (image.size() != QSize(Surface::Width, Surface::Height)) {
        return false;
    }
    for (int y = 0; y < Surface::Height; ++y) {
        for (int x = 0; x < Surface::Width; ++x) {
            const Color expected = surface.pixel(x, y);
            if (image.pixel(x, y) != qRgb(expected.red(), expected.green(), expected.blue())) {
                return false;
            }
        }
    }
    return true;
}

bool heightsAre(const QString& file, const Grid<float>& heights) {
    const QByteArray bytes = readAll(file);
    const QByteArray header = "Pf\n320 320\n-1.0\n";
    if (!bytes.startsWith(header) || bytes.size() != header.size() + MapSize * MapSize * 4) {
        return false;
    }
    const char* data = bytes.constData() + header.size();
    for (int y = 0; y < MapSize; ++y) {
        const char* row = data + (MapSize - 1 - y) * MapSize * 4;
        for (int x = 0; x < MapSize; ++x) {
            const auto bits = qFromLittleEndian<quint32>(row + x * 4);
            if (std::bit_cast<float>(bits) != heights(x, y)) {
                return false;
            }
        }
    }
    return true;
}

// Map k is the k-th run of one source on one map, the mono picture on the chosen
// background: the same as the window's k-th click.
TEST_F(Cli, map_k_is_the_kth_make_map_run_of_the_seed) {
    const Result result = runCli(
        {"--seed", "7", "--count", "3", "--heights", "pfm", "--background", "3366cc", "--quiet"},
        dir.path());
    ASSERT_EQ(result.status, 0) << result.err.toStdString();

    IslandMap map;
    RandomSource random(7);
    NoProgress progress;
    Surface picture1;
    Surface picture2(Color::fromRgb(0x33, 0x66, 0xCC));
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        MakeMap(map, random, progress, picture1, picture2);
        const QString stem = path(QStringLiteral("island-7-%1-").arg(k, 4, 10, QChar(u'0')));
        EXPECT_TRUE(imageIs(stem + "color.bmp", picture1));
        EXPECT_TRUE(imageIs(stem + "mono.bmp", picture2));
        EXPECT_TRUE(heightsAre(stem + "height.pfm", map.HeightMap));
    }
}

TEST_F(Cli, a_seed_from_the_clock_is_printed_and_makes_the_map_again) {
    const Result first = runCli({"--out", "clock"}, dir.path());
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    ASSERT_TRUE(first.out.startsWith("seed ")) << first.out.toStdString();
    const QString seed = QString::fromLatin1(first.out.mid(5, first.out.indexOf('\n') - 5));
    ASSERT_EQ(runCli({"--seed", seed, "--out", "again", "--quiet"}, dir.path()).status, 0);
    const QString name = "island-" + seed + "-0001-color.bmp";
    EXPECT_EQ(entries(path("clock")), entries(path("again")));
    EXPECT_EQ(readAll(path("clock/" + name)), readAll(path("again/" + name)));
    EXPECT_FALSE(readAll(path("clock/" + name)).isEmpty());
}

struct BadInput {
    const char* name;
    QStringList arguments;
    int status;
    const char* message;
};

void PrintTo(const BadInput& value, std::ostream* out) {
    *out << value.name;
}

class CliBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CliBadInput, fails_with_one_line_and_writes_nothing) {
    const BadInput& bad = GetParam();
    QTemporaryDir dir;
    QFile blocker(dir.filePath("a-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const Result result =
        runCli(QStringList{"--seed", "3", "--out", "out"} + bad.arguments, dir.path());
    EXPECT_EQ(result.status, bad.status);
    EXPECT_TRUE(result.err.startsWith("orvalis-cli: ")) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(bad.message)) << result.err.toStdString();
    EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.endsWith('\n'));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(entries(dir.path()), QStringList{"a-file"});
}

INSTANTIATE_TEST_SUITE_P(
    cli, CliBadInput,
    ::testing::Values(
        BadInput{"unknown_option", {"--colour"}, 2, "Unknown option 'colour'"},
        BadInput{"missing_value", {"--count"}, 2, "Missing value after '--count'"},
        BadInput{"stray_argument", {"island"}, 2, "unexpected argument 'island'"},
        BadInput{"negative_seed",
                 {"--seed", "-1"},
                 2,
                 "--seed must be a whole number from 0 to 4294967295, not '-1'"},
        BadInput{"seed_too_big", {"--seed", "4294967296"}, 2, "not '4294967296'"},
        BadInput{"seed_not_a_number", {"--seed", "abc"}, 2, "--seed must be a whole number"},
        BadInput{"seed_with_a_sign", {"--seed", "+5"}, 2, "--seed must be a whole number"},
        BadInput{"seed_empty", {"--seed", ""}, 2, "--seed must be a whole number"},
        BadInput{"count_zero",
                 {"--count", "0"},
                 2,
                 "--count must be a whole number from 1 to 1000000, not '0'"},
        BadInput{"count_too_big", {"--count", "1000001"}, 2, "not '1000001'"},
        BadInput{"count_hex", {"--count", "0x10"}, 2, "--count must be a whole number"},
        BadInput{
            "unknown_format", {"--format", "gif"}, 2, "--format must be bmp or png, not 'gif'"},
        BadInput{"format_in_capitals", {"--format", "BMP"}, 2, "--format must be bmp or png"},
        BadInput{"unknown_heights",
                 {"--heights", "tiff"},
                 2,
                 "--heights must be pfm or png16, not 'tiff'"},
        BadInput{"background_too_short",
                 {"--background", "FFF"},
                 2,
                 "--background must be six hex digits"},
        BadInput{"background_not_hex", {"--background", "GG0000"}, 2, "not 'GG0000'"},
        BadInput{"background_with_hash",
                 {"--background", "#FFFFFF"},
                 2,
                 "--background must be six hex digits"},
        // The folder cannot be made: a regular file is in the way.
        BadInput{"out_under_a_file",
                 {"--out", "a-file/maps"},
                 1,
                 "cannot create output folder a-file/maps"},
        BadInput{"out_is_a_file", {"--out", "a-file"}, 1, "cannot create output folder a-file"}),
    [](const ::testing::TestParamInfo<BadInput>& param) { return std::string(param.param.name); });

TEST_F(Cli, a_failing_write_keeps_the_file_already_there) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    const QString existing = path("out/island-7-0001-color.bmp");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the previous map");
    }
    const Result result = runCli({"--seed", "7", "--out", "out"}, dir.path(), 1000);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.contains("cannot write out/island-7-0001-color.bmp: File too large"))
        << result.err.toStdString();
    EXPECT_EQ(result.err.count('\n'), 1);
    EXPECT_EQ(readAll(existing), "the previous map");
    EXPECT_EQ(entries(path("out")), QStringList{"island-7-0001-color.bmp"});
}

}  // namespace
}  // namespace orvalis
