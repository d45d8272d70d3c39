// Runs the real orvalis-cli in a temporary folder.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <csignal>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "make_map/make_map.h"
#include "output/output_folder.h"
#include "support/files.h"
#include "support/tool_process.h"

namespace orvalis {
namespace {

using testing::entries;
using testing::readAll;

using testing::Launch;
using testing::Result;
using testing::ToolProcess;

Result runRaw(const QByteArrayList& arguments, const QString& workingFolder, Launch launch = {}) {
    return testing::runTool(arguments, workingFolder, launch);
}

Result runCli(const QStringList& arguments, const QString& workingFolder,
              rlim_t fileSizeLimit = RLIM_INFINITY) {
    return testing::runTool(arguments, workingFolder, fileSizeLimit);
}

// Every file, symlink and empty folder under the folder, by its raw bytes, with the
// size of each file and the target of each link, in name order. Read by descriptor,
// so that paths of any length and any bytes are listed as they are.
void listInto(int folder, const QByteArray& prefix, QByteArrayList& lines) {
    DIR* stream = fdopendir(dup(folder));
    if (stream == nullptr) {
        lines += prefix + "<unreadable>";
        return;
    }
    bool empty = true;
    while (const dirent* entry = readdir(stream)) {
        const QByteArray name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        empty = false;
        struct stat status {};
        fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW);
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            const ssize_t length = readlinkat(folder, name.constData(), target, sizeof target);
            lines += prefix + name + " -> " + QByteArray(target, std::max<ssize_t>(length, 0));
        } else if (S_ISDIR(status.st_mode)) {
            const int inner = openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            listInto(inner, prefix + name + '/', lines);
            close(inner);
        } else {
            lines += prefix + name + ' ' + QByteArray::number(qint64{status.st_size});
        }
    }
    closedir(stream);
    if (empty && !prefix.isEmpty()) {
        lines += prefix;
    }
}

QByteArrayList listing(const QByteArray& folder) {
    QByteArrayList lines;
    const int opened = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened >= 0) {
        listInto(opened, {}, lines);
        close(opened);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool writeFile(const QByteArray& path, const QByteArray& bytes) {
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class Cli : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};
// Suites take the component's name first, so that ctest -R ^<component> finds them.
using cli = Cli;

TEST_F(cli, writes_two_pictures_and_a_heightmap_per_map_into_a_new_folder) {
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

TEST_F(cli, quiet_prints_nothing_and_png_formats_take_the_png_extension) {
    const Result result =
        runCli({"--seed=12", "--format", "png", "--heights", "png16", "--quiet"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(entries(dir.path()),
              (QStringList{"island-12-0001-color.png", "island-12-0001-height.png",
                           "island-12-0001-mono.png"}));
}

TEST_F(cli, the_same_seed_writes_the_same_bytes) {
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
TEST_F(cli, map_k_is_the_kth_make_map_run_of_the_seed) {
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

TEST_F(cli, a_seed_from_the_clock_is_printed_and_makes_the_map_again) {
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

constexpr char TryHelp[] = "Try 'orvalis-cli --help'.\n";

struct BadInput {
    const char* name;
    QByteArrayList arguments;
    int status;
    const char* message;
};

void PrintTo(const BadInput& value, std::ostream* out) {
    *out << value.name;
}

class CliBadInput : public ::testing::TestWithParam<BadInput> {};

// A usage error is one line and the hint to --help; a failed write one line. Neither
// writes anything, and nothing echoed reaches the terminal raw.
TEST_P(CliBadInput, fails_with_one_line_and_writes_nothing) {
    const BadInput& bad = GetParam();
    QTemporaryDir dir;
    QFile blocker(dir.filePath("a-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const Result result = runRaw(bad.arguments, dir.path());
    EXPECT_EQ(result.status, bad.status);
    EXPECT_TRUE(result.err.startsWith("orvalis-cli: ")) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(bad.message)) << result.err.toStdString();
    const qsizetype firstLine = result.err.indexOf('\n') + 1;
    EXPECT_EQ(result.err.mid(firstLine), bad.status == 2 ? TryHelp : "")
        << result.err.toStdString();
    for (const char control : {'\x1b', '\t', '\x7f', '\r'}) {
        EXPECT_FALSE(result.err.contains(control)) << result.err.toStdString();
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(entries(dir.path()), QStringList{"a-file"});
}

INSTANTIATE_TEST_SUITE_P(
    cli, CliBadInput,
    ::testing::Values(
        BadInput{.name = "unknown_option",
                 .arguments = {"--colour"},
                 .status = 2,
                 .message = "Unknown option 'colour'"},
        BadInput{.name = "missing_value",
                 .arguments = {"--count"},
                 .status = 2,
                 .message = "Missing value after '--count'"},
        BadInput{.name = "stray_argument",
                 .arguments = {"island"},
                 .status = 2,
                 .message = "unexpected argument 'island'"},
        BadInput{.name = "negative_seed",
                 .arguments = {"--seed", "-1"},
                 .status = 2,
                 .message = "--seed must be a whole number from 0 to 4294967295, not '-1'"},
        BadInput{.name = "seed_too_big",
                 .arguments = {"--seed", "4294967296"},
                 .status = 2,
                 .message = "not '4294967296'"},
        BadInput{.name = "seed_not_a_number",
                 .arguments = {"--seed", "abc"},
                 .status = 2,
                 .message = "--seed must be a whole number"},
        BadInput{.name = "seed_with_a_sign",
                 .arguments = {"--seed", "+5"},
                 .status = 2,
                 .message = "--seed must be a whole number"},
        BadInput{.name = "seed_empty",
                 .arguments = {"--seed", ""},
                 .status = 2,
                 .message = "--seed must be a whole number"},
        BadInput{.name = "count_zero",
                 .arguments = {"--count", "0"},
                 .status = 2,
                 .message = "--count must be a whole number from 1 to 1000000, not '0'"},
        BadInput{.name = "count_too_big",
                 .arguments = {"-n", "1000001"},
                 .status = 2,
                 .message = "--count must be a whole number"},
        BadInput{.name = "count_hex",
                 .arguments = {"--count", "0x10"},
                 .status = 2,
                 .message = "--count must be a whole number"},
        BadInput{.name = "first_zero",
                 .arguments = {"--first", "0"},
                 .status = 2,
                 .message = "--first must be a whole number from 1"},
        BadInput{.name = "size_too_small",
                 .arguments = {"--size", "1"},
                 .status = 2,
                 .message = "--size must be a whole number from 2 to 8193"},
        BadInput{.name = "size_too_big",
                 .arguments = {"--size", "8194"},
                 .status = 2,
                 .message = "--size must be a whole number from 2"},
        BadInput{.name = "scale_too_big",
                 .arguments = {"--scale", "17"},
                 .status = 2,
                 .message = "--scale must be a whole number from 1 to 16"},
        BadInput{.name = "jobs_zero",
                 .arguments = {"-j", "0"},
                 .status = 2,
                 .message = "--jobs must be a whole number from 1 to 1024"},
        BadInput{.name = "jobs_too_many",
                 .arguments = {"--jobs", "1025"},
                 .status = 2,
                 .message = "--jobs must be a whole number"},
        BadInput{.name = "unknown_format",
                 .arguments = {"--format", "gif"},
                 .status = 2,
                 .message = "--format must be bmp, png or svg, not 'gif'"},
        BadInput{.name = "format_in_capitals",
                 .arguments = {"-f", "BMP"},
                 .status = 2,
                 .message = "--format must be bmp, png or svg"},
        BadInput{.name = "unknown_heights",
                 .arguments = {"--heights", "tiff"},
                 .status = 2,
                 .message = "--heights must be pfm, png16, r16, exr or tif, not 'tiff'"},
        BadInput{.name = "tiles_zero",
                 .arguments = {"--tiles", "0"},
                 .status = 2,
                 .message = "--tiles must be a whole number from 1 to 16"},
        BadInput{.name = "tiles_too_many",
                 .arguments = {"--tiles", "17"},
                 .status = 2,
                 .message = "--tiles must be a whole number"},
        BadInput{
            .name = "tiles_that_do_not_divide",
            .arguments = {"--size", "1025", "--tiles", "3", "--masks"},
            .status = 2,
            .message = "--size 1025 does not cut into 3 x 3 tiles that share their edges (size - 1 "
                       "must be a multiple of 3); the nearest sizes that do are 1024 and 1027"},
        BadInput{.name = "tiles_at_the_grid_size",
                 .arguments = {"--tiles", "2"},
                 .status = 2,
                 .message = "the nearest sizes that do are 319 and 321"},
        BadInput{.name = "river_width_too_narrow",
                 .arguments = {"--river-width", "0.5"},
                 .status = 2,
                 .message = "--river-width must be a number from 1 to 16, not '0.5'"},
        BadInput{.name = "river_width_not_a_number",
                 .arguments = {"--river-width", "wide"},
                 .status = 2,
                 .message = "not 'wide'"},
        BadInput{.name = "height_scale_zero",
                 .arguments = {"--height-scale", "0"},
                 .status = 2,
                 .message = "--height-scale must be a number above 0 and up to 1000000, not '0'"},
        BadInput{.name = "height_scale_infinite",
                 .arguments = {"--height-scale", "inf"},
                 .status = 2,
                 .message = "not 'inf'"},
        BadInput{.name = "height_scale_nan",
                 .arguments = {"--height-scale", "nan"},
                 .status = 2,
                 .message = "not 'nan'"},
        BadInput{.name = "unknown_normal_convention",
                 .arguments = {"--normal-convention", "opengl"},
                 .status = 2,
                 .message = "--normal-convention must be gl or dx, not 'opengl'"},
        BadInput{.name = "contours_without_geojson",
                 .arguments = {"--contours"},
                 .status = 2,
                 .message = "--contours goes into the GeoJSON or GeoPackage file: give "
                            "--geojson or --gpkg too"},
        BadInput{.name = "background_too_short",
                 .arguments = {"--background", "FFF"},
                 .status = 2,
                 .message = "--background must be six hex digits"},
        BadInput{.name = "background_not_hex",
                 .arguments = {"--background", "GG0000"},
                 .status = 2,
                 .message = "not 'GG0000'"},
        BadInput{.name = "background_with_hash",
                 .arguments = {"--background", "#FFFFFF"},
                 .status = 2,
                 .message = "--background must be six hex digits"},
        // A second value would silently win, so any value option given twice is
        // refused, a bad value before a good one included.
        BadInput{.name = "seed_twice",
                 .arguments = {"--seed", "1", "--seed", "2"},
                 .status = 2,
                 .message = "--seed is given more than once"},
        BadInput{.name = "bad_seed_then_good",
                 .arguments = {"--seed", "abc", "--seed", "1"},
                 .status = 2,
                 .message = "--seed is given"},
        BadInput{.name = "short_and_long_out",
                 .arguments = {"-o", "a", "--out", "b"},
                 .status = 2,
                 .message = "--out is given more than once"},
        BadInput{.name = "count_twice_joined",
                 .arguments = {"--count=2", "-n3"},
                 .status = 2,
                 .message = "--count is given more than once"},
        // What is echoed stays on one line and sends no escape to the terminal.
        BadInput{.name = "escape_and_newline",
                 .arguments = {"--seed", "\x1b[2J\nX"},
                 .status = 2,
                 .message = "--seed must be a whole number from 0 to 4294967295, not '\\e[2J\\nX'"},
        BadInput{.name = "tab_delete_and_bell",
                 .arguments = {"--format", "\t\x7f\x07\r"},
                 .status = 2,
                 .message = "--format must be bmp, png or svg, not '\\t\\x7f\\x07\\x0d'"},
        BadInput{.name = "control_in_an_unknown_option",
                 .arguments = {"--\x1b]0;owned\x07"},
                 .status = 2,
                 .message = "Unknown option '\\e]0;owned\\x07'"},
        BadInput{.name = "bytes_that_are_not_utf8",
                 .arguments = {"-f", "p\xe9ng\xff"},
                 .status = 2,
                 .message = "not 'p\\xe9ng\\xff'"},
        BadInput{.name = "c1_control",
                 .arguments = {"-f",
                               "\xc2\x9b"
                               "2J"},
                 .status = 2,
                 .message = "not '\\u009b2J'"},
        // --help and --version print only where every other argument is good.
        BadInput{.name = "version_with_a_stray_argument",
                 .arguments = {"--version", "extra"},
                 .status = 2,
                 .message = "unexpected argument 'extra'"},
        BadInput{.name = "help_with_a_bad_value",
                 .arguments = {"-h", "-j", "0"},
                 .status = 2,
                 .message = "--jobs must be a whole number from 1 to 1024, not '0'"},
        BadInput{.name = "help_with_an_option_given_twice",
                 .arguments = {"--help", "-n", "1", "-n", "2"},
                 .status = 2,
                 .message = "--count is given more than once"},
        BadInput{.name = "version_with_contours_alone",
                 .arguments = {"-v", "--contours"},
                 .status = 2,
                 .message = "--contours goes into the GeoJSON or GeoPackage file"},
        // Every number is read without spaces around it, whole or decimal.
        BadInput{.name = "size_after_a_space",
                 .arguments = {"--size", " 33"},
                 .status = 2,
                 .message = "--size must be a whole number from 2 to 8193, not ' 33'"},
        BadInput{.name = "height_scale_after_a_space",
                 .arguments = {"--height-scale", " 1"},
                 .status = 2,
                 .message = "--height-scale must be a number above 0 and up to 1000000, not ' 1'"},
        BadInput{.name = "river_width_before_a_newline",
                 .arguments = {"--river-width", "2\n"},
                 .status = 2,
                 .message = "--river-width must be a number from 1 to 16, not '2\\n'"},
        BadInput{.name = "height_scale_after_a_tab",
                 .arguments = {"--height-scale", "\t2"},
                 .status = 2,
                 .message = "not '\\t2'"},
        // The folder cannot be made: a regular file is in the way.
        BadInput{.name = "out_under_a_file",
                 .arguments = {"--out", "a-file/maps"},
                 .status = 1,
                 .message = "cannot create output folder a-file/maps: Not a directory"},
        BadInput{.name = "out_is_a_file",
                 .arguments = {"--out", "a-file"},
                 .status = 1,
                 .message = "cannot create output folder a-file: Not a directory"}),
    [](const ::testing::TestParamInfo<BadInput>& param) { return std::string(param.param.name); });

struct GoodInput {
    const char* name;
    QByteArrayList arguments;
    // The start of stdout, and the files written, under the working folder.
    QByteArray out;
    QByteArrayList written;
};

void PrintTo(const GoodInput& value, std::ostream* out) {
    *out << value.name;
}

class CliGoodInput : public ::testing::TestWithParam<GoodInput> {};

TEST_P(CliGoodInput, does_what_it_says_and_no_more) {
    const GoodInput& good = GetParam();
    QTemporaryDir dir;
    const Result result = runRaw(good.arguments, dir.path());
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.startsWith(good.out)) << result.out.toStdString();
    EXPECT_EQ(listing(QFile::encodeName(dir.path())), good.written);
}

const QByteArray Usage = "Usage: orvalis-cli [options]\n";

INSTANTIATE_TEST_SUITE_P(
    cli, CliGoodInput,
    ::testing::Values(
        GoodInput{.name = "help", .arguments = {"--help"}, .out = Usage, .written = {}},
        GoodInput{.name = "help_short", .arguments = {"-h"}, .out = Usage, .written = {}},
        GoodInput{.name = "help_all_makes_no_map",
                  .arguments = {"--help-all"},
                  .out = Usage,
                  .written = {}},
        GoodInput{.name = "help_among_others",
                  .arguments = {"-s", "3", "--help"},
                  .out = Usage,
                  .written = {}},
        GoodInput{.name = "version", .arguments = {"-v"}, .out = "orvalis-cli ", .written = {}},
        GoodInput{
            .name = "short_forms",
            .arguments = {"-s", "9", "-n", "2", "-f", "bmp", "-o", "x", "-j", "2"},
            .out = "seed 9\nwrote 4 files to x\n",
            .written = {"x/island-9-0001-color.bmp 307254", "x/island-9-0001-mono.bmp 307254",
                        "x/island-9-0002-color.bmp 307254", "x/island-9-0002-mono.bmp 307254"}},
        // Flags take no value: repeating one changes nothing.
        GoodInput{
            .name = "flags_repeated",
            .arguments = {"-q", "--seed=9", "--quiet", "-q", "-o", "x"},
            .out = "",
            .written = {"x/island-9-0001-color.bmp 307254", "x/island-9-0001-mono.bmp 307254"}}),
    [](const ::testing::TestParamInfo<GoodInput>& param) { return std::string(param.param.name); });

TEST_F(cli, help_ends_with_examples_and_every_option_has_its_text) {
    const Result result = runCli({"--help"}, dir.path());
    ASSERT_EQ(result.status, 0);
    const QByteArray examples = result.out.mid(result.out.indexOf("\nExamples:\n"));
    EXPECT_EQ(examples.count("\n  orvalis-cli "), 5) << result.out.toStdString();
    for (const char* option : {"-s, --seed <N>",
                               "-n, --count <N>",
                               "--first <K>",
                               "-o, --out <DIR>",
                               "-f, --format <bmp|png|svg>",
                               "--heights <pfm|png16|r16|exr|tif>",
                               "--size <N>",
                               "--scale <K>",
                               "--masks",
                               "--river-width <W>",
                               "--splat",
                               "--normals",
                               "--height-scale <S>",
                               "--normal-convention <gl|dx>",
                               "--tiles <K>",
                               "--json",
                               "--geojson",
                               "--contours",
                               "--gpkg",
                               "--crs <CRS>",
                               "--origin <X,Y>",
                               "--cell-size <D>",
                               "--background <RRGGBB>",
                               "-j, --jobs <N>",
                               "-q, --quiet",
                               "-h, --help",
                               "-v, --version"}) {
        EXPECT_TRUE(result.out.contains(QByteArray("\n  ") + option + ' ')) << option;
    }
    // Accepted as --help, but there are no Qt options to show.
    EXPECT_FALSE(result.out.contains("--help-all"));
}

// The columns a line takes on a terminal, the wide characters of the window's captions
// counting two.
int columnsOf(const QString& line) {
    int columns = 0;
    for (const QChar c : line) {
        columns += c.unicode() >= 0x2e80 && c.unicode() <= 0x9fff ? 2 : 1;
    }
    return columns;
}

TEST_F(cli, help_fits_79_columns_and_names_the_button_by_its_caption) {
    const Result result = runCli({"--help"}, dir.path());
    ASSERT_EQ(result.status, 0);
    const QString help = QString::fromUtf8(result.out);
    for (const QString& line : help.split(u'\n')) {
        EXPECT_LE(columnsOf(line), 79) << line.toStdString();
    }
    EXPECT_TRUE(help.simplified().contains(QStringLiteral("click on \"地図作成\"")))
        << result.out.toStdString();
}

// Reading the arguments returns what to do; it neither prints nor ends the process.
TEST(cli_arguments, help_and_version_come_back_as_text_to_print) {
    const ParseResult help = parseArguments({"orvalis-cli", "-s", "3", "--help"});
    ASSERT_TRUE(std::holds_alternative<PrintText>(help));
    EXPECT_EQ(std::get<PrintText>(help).text, helpText());
    const ParseResult version = parseArguments({"orvalis-cli", "--version"});
    ASSERT_TRUE(std::holds_alternative<PrintText>(version));
    EXPECT_EQ(std::get<PrintText>(version).text,
              QStringLiteral("orvalis-cli " ORVALIS_VERSION "\n"));
    const ParseResult wrong = parseArguments({"orvalis-cli", "--count", "0"});
    ASSERT_TRUE(std::holds_alternative<UsageProblem>(wrong));
    EXPECT_EQ(std::get<UsageProblem>(wrong).message,
              QStringLiteral("--count must be a whole number from 1 to 1000000, not '0'"));
}

// Each number option takes exactly the range its help text names, from the one table
// that both are made from. --tiles K also needs a --size that K x K tiles cut, which is
// checked apart from its range.
TEST(cli_arguments, every_limit_the_help_names_is_the_limit_read) {
    const QString help = helpText().simplified();
    const auto arguments = [](const OptionEntry& entry, const QString& name, const QString& value) {
        QStringList all = {"orvalis-cli", name, value};
        if (entry.option == Option::Tiles) {
            all += {"--size", QString::number(std::max(value.toInt(), 1) * 64 + 1)};
        }
        return all;
    };
    for (const OptionEntry& entry : optionTable()) {
        if (!entry.range) {
            continue;
        }
        const QString name = QStringLiteral("--") + entry.names.constLast();
        const auto [min, max] = *entry.range;
        EXPECT_TRUE(help.contains(QStringLiteral("%1 to %2").arg(min).arg(max)))
            << name.toStdString();
        for (const std::uint64_t taken : {min, max}) {
            EXPECT_TRUE(std::holds_alternative<Settings>(
                parseArguments(arguments(entry, name, QString::number(taken)))))
                << name.toStdString() << ' ' << taken;
        }
        const ParseResult above = parseArguments(arguments(entry, name, QString::number(max + 1)));
        ASSERT_TRUE(std::holds_alternative<UsageProblem>(above)) << name.toStdString();
        EXPECT_EQ(std::get<UsageProblem>(above).message,
                  QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'")
                      .arg(name)
                      .arg(min)
                      .arg(max)
                      .arg(max + 1));
        if (min > 0) {
            EXPECT_TRUE(std::holds_alternative<UsageProblem>(
                parseArguments(arguments(entry, name, QString::number(min - 1)))))
                << name.toStdString();
        }
    }
    for (const OptionEntry& entry : optionTable()) {
        if (!entry.decimalRange) {
            continue;
        }
        const QString name = QStringLiteral("--") + entry.names.constLast();
        const auto [min, max, openBelow] = *entry.decimalRange;
        // As the help text and the messages write a number: 1000000, not 1e+06.
        const auto text = [](double value) { return QString::number(value, 'g', 15); };
        const QString limits = QStringLiteral("%1 to %2").arg(text(min), text(max));
        const QString range =
            openBelow ? QStringLiteral("above %1 and up to %2").arg(text(min), text(max))
                      : QStringLiteral("from ") + limits;
        EXPECT_TRUE(help.contains(openBelow ? range : limits)) << name.toStdString();
        for (const double taken : {openBelow ? min + 0.5 : min, max}) {
            EXPECT_TRUE(std::holds_alternative<Settings>(
                parseArguments(arguments(entry, name, text(taken)))))
                << name.toStdString() << ' ' << taken;
        }
        for (const double refused : {openBelow ? min : min - 0.5, max + 0.5}) {
            const ParseResult problem = parseArguments(arguments(entry, name, text(refused)));
            ASSERT_TRUE(std::holds_alternative<UsageProblem>(problem)) << name.toStdString();
            EXPECT_EQ(
                std::get<UsageProblem>(problem).message,
                QStringLiteral("%1 must be a number %2, not '%3'").arg(name, range, text(refused)));
        }
    }
}

// Output names: the tool replaces whatever entry has a file's name as a name in its
// folder, so nothing outside --out is created or changed; --out itself is followed.
struct NameCase {
    const char* name;
    // Sets the case up in the test's folder (the working folder, holding a file
    // "victim" outside the output folder) and returns the value of --out.
    std::function<QByteArray(const QByteArray& root)> setUp;
    int status;
    // Exactly what stderr holds; $out stands for the value of --out.
    QByteArray err;
    // The whole working folder afterwards; $out stands for the output folder.
    QByteArrayList listing;
};

void PrintTo(const NameCase& value, std::ostream* out) {
    *out << value.name;
}

class CliOutputNames : public ::testing::TestWithParam<NameCase> {};

constexpr char Victim[] = "a file of the user's, outside the output folder\n";

// Nested folders under root whose deepest path, with "/island-42-0001-color.bmp",
// is one byte short of PATH_MAX: no name of the tool's own may be longer than the
// final one.
QByteArray deepFolder(const QByteArray& root) {
    const qsizetype target = PATH_MAX - 1 - qsizetype(sizeof "/island-42-0001-color.bmp" - 1);
    QByteArray path = root + "/deep";
    while (path.size() < target) {
        const qsizetype left = target - path.size() - 1;
        path += '/' + QByteArray(std::min<qsizetype>(std::max<qsizetype>(left, 1), 200), 'd');
        if (path.size() > target) {
            path.chop(path.size() - target);
        }
    }
    return path;
}

// mkdir -p on the raw bytes of the path.
bool makeFolders(const QByteArray& path) {
    for (qsizetype slash = path.indexOf('/', 1); slash != -1;
         slash = path.indexOf('/', slash + 1)) {
        if (mkdir(path.left(slash).constData(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return mkdir(path.constData(), 0777) == 0 || errno == EEXIST;
}

TEST_P(CliOutputNames, never_follows_a_link_at_a_name_and_gives_the_system_reason) {
    const NameCase& row = GetParam();
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    ASSERT_TRUE(writeFile(root + "/victim", Victim));
    const QByteArray out = row.setUp(root);
    ASSERT_FALSE(out.isEmpty());

    const Result result = runRaw({"--seed", "42", "--out", out}, dir.path());
    const QByteArray inRoot = out.startsWith(root + '/') ? out.mid(root.size() + 1) : out;
    const auto filled = [&](QByteArray text) { return text.replace("$out", inRoot); };
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, QByteArray(row.err).replace("$out", out));
    QByteArrayList expected;
    for (const QByteArray& line : row.listing) {
        expected += filled(line);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(root), expected);
    EXPECT_EQ(readAll(dir.filePath("victim")), Victim);
}

const QByteArray Color42 = "$out/island-42-0001-color.bmp 307254";
const QByteArray Mono42 = "$out/island-42-0001-mono.bmp 307254";
const QByteArray VictimLine = "victim " + QByteArray::number(qsizetype(sizeof Victim - 1));

INSTANTIATE_TEST_SUITE_P(
    cli, CliOutputNames,
    ::testing::Values(
        NameCase{.name = "link_to_a_file_outside",
                 .setUp =
                     [](const QByteArray& root) {
                         makeFolders(root + "/out");
                         symlink("../victim", (root + "/out/island-42-0001-color.bmp").constData());
                         return QByteArray("out");
                     },
                 .status = 0,
                 .err = "",
                 .listing = {Color42, Mono42, VictimLine}},
        NameCase{.name = "absolute_link_to_a_file_outside",
                 .setUp =
                     [](const QByteArray& root) {
                         makeFolders(root + "/out");
                         symlink((root + "/victim").constData(),
                                 (root + "/out/island-42-0001-mono.bmp").constData());
                         return QByteArray("out");
                     },
                 .status = 0,
                 .err = "",
                 .listing = {Color42, Mono42, VictimLine}},
        NameCase{.name = "dangling_link",
                 .setUp =
                     [](const QByteArray& root) {
                         makeFolders(root + "/out");
                         symlink("../made-outside",
                                 (root + "/out/island-42-0001-color.bmp").constData());
                         return QByteArray("out");
                     },
                 .status = 0,
                 .err = "",
                 .listing = {Color42, Mono42, VictimLine}},
        NameCase{.name = "folder_in_the_way",
                 .setUp =
                     [](const QByteArray& root) {
                         makeFolders(root + "/out/island-42-0001-color.bmp");
                         return QByteArray("out");
                     },
                 .status = 1,
                 .err = "orvalis-cli: cannot write $out/island-42-0001-color.bmp: Is a directory\n",
                 .listing = {"$out/island-42-0001-color.bmp/", VictimLine}},
        NameCase{.name = "path_near_path_max",
                 .setUp =
                     [](const QByteArray& root) {
                         const QByteArray deep = deepFolder(root);
                         makeFolders(deep);
                         writeFile(deep + "/island-42-0001-color.bmp", "an older map");
                         return deep;
                     },
                 .status = 0,
                 .err = "",
                 .listing = {Color42, Mono42, VictimLine}},
        NameCase{.name = "folder_name_not_utf8",
                 .setUp =
                     [](const QByteArray& root) {
                         makeFolders(root + "/caf\xe9");
                         return QByteArray("caf\xe9");
                     },
                 .status = 0,
                 .err = "",
                 .listing = {Color42, Mono42, VictimLine}},
        NameCase{.name = "folder_name_starting_with_a_byte_order_mark",
                 .setUp =
                     [](const QByteArray& root) {
                         makeFolders(root + "/\xef\xbb\xbfmaps");
                         return QByteArray("\xef\xbb\xbfmaps");
                     },
                 .status = 0,
                 .err = "",
                 .listing = {Color42, Mono42, VictimLine}},
        // The folder itself may be a link, as mkdir -p follows it.
        NameCase{.name = "folder_is_a_link",
                 .setUp =
                     [](const QByteArray& root) {
                         makeFolders(root + "/real");
                         symlink("real", (root + "/out").constData());
                         return QByteArray("out");
                     },
                 .status = 0,
                 .err = "",
                 .listing = {"out -> real", "real/island-42-0001-color.bmp 307254",
                             "real/island-42-0001-mono.bmp 307254", VictimLine}},
        NameCase{
            .name = "folder_is_a_dangling_link",
            .setUp =
                [](const QByteArray& root) {
                    symlink("gone", (root + "/out").constData());
                    return QByteArray("out");
                },
            .status = 1,
            .err = "orvalis-cli: cannot create output folder $out: No such file or directory\n",
            .listing = {"out -> gone", VictimLine}}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

TEST_F(cli, an_escaped_folder_name_is_what_the_final_line_shows) {
    const Result result = runRaw({"-s", "1", "-o", "caf\xe9\x1b"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "seed 1\nwrote 2 files to caf\\xe9\\e\n");
}

// Failures the user's own shell can give the tool: every signal at its default, so
// a file size limit would end it with SIGXFSZ were it not ignored by the tool.
struct FailureCase {
    const char* name;
    QByteArrayList arguments;
    Launch launch;
    // A file system mounted on the output folder for the run: "" for none, else
    // "ro" (read-only) or "full" (a tmpfs with room for one picture).
    const char* mount;
    int status;
    QByteArray err;
    QByteArrayList listing;
};

void PrintTo(const FailureCase& value, std::ostream* out) {
    *out << value.name;
}

class CliFailures : public ::testing::TestWithParam<FailureCase> {};

// A mount of the test's own, in a mount namespace of its own, so that nothing of it
// is seen outside this process and its children. Needs CAP_SYS_ADMIN.
bool mountOn(const QByteArray& folder, const char* kind) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    const bool full = std::string(kind) == "full";
    if (mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              full ? "size=400k,mode=0755" : "mode=0755") != 0) {
        return false;
    }
    if (!writeFile(folder + "/island-7-0001-mono.bmp", "the previous map")) {
        return false;
    }
    return full || mount(nullptr, folder.constData(), nullptr,
                         MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

TEST_P(CliFailures, give_one_line_status_1_and_leave_only_complete_files) {
    const FailureCase& row = GetParam();
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    ASSERT_TRUE(makeFolders(root + "/out"));
    bool mounted = false;
    if (*row.mount != '\0') {
        if (!mountOn(root + "/out", row.mount)) {
            GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
        }
        mounted = true;
    } else {
        ASSERT_TRUE(writeFile(root + "/out/island-7-0001-mono.bmp", "the previous map"));
    }

    const Result result = runRaw(row.arguments, dir.path(), row.launch);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(listing(root), row.listing);
    if (mounted) {
        umount2((root + "/out").constData(), MNT_DETACH);
    }
}

Launch limitedTo(rlim_t bytes) {
    Launch launch;
    launch.fileSizeLimit = bytes;
    return launch;
}

Launch stdoutTo(Launch::Stdout where) {
    Launch launch;
    launch.stdoutTo = where;
    return launch;
}

const QByteArray OldMono = "out/island-7-0001-mono.bmp 16";

INSTANTIATE_TEST_SUITE_P(
    cli, CliFailures,
    ::testing::Values(
        FailureCase{
            .name = "file_size_limit_below_one_file",
            .arguments = {"--seed", "7", "--out", "out"},
            .launch = limitedTo(1000),
            .mount = "",
            .status = 1,
            .err = "orvalis-cli: cannot write out/island-7-0001-color.bmp: File too large\n",
            .listing = {OldMono}},
        // The pictures fit, the heightmap does not: a map's files take their names
        // together, so none of this map's does and the old file stays.
        FailureCase{
            .name = "file_size_limit_below_the_third_file",
            .arguments = {"--seed", "7", "--out", "out", "-q", "--heights", "pfm"},
            .launch = limitedTo(307254),
            .mount = "",
            .status = 1,
            .err = "orvalis-cli: cannot write out/island-7-0001-height.pfm: File too large\n",
            .listing = {OldMono}},
        FailureCase{
            .name = "stdout_on_a_full_device",
            .arguments = {"--seed", "7", "--out", "out"},
            .launch = stdoutTo(Launch::Stdout::DevFull),
            .mount = "",
            .status = 1,
            .err = "orvalis-cli: cannot write to standard output: No space left on device\n",
            .listing = {OldMono}},
        FailureCase{.name = "stdout_a_pipe_nobody_reads",
                    .arguments = {"--seed", "7", "--out", "out"},
                    .launch = stdoutTo(Launch::Stdout::ClosedPipe),
                    .mount = "",
                    .status = 1,
                    .err = "orvalis-cli: cannot write to standard output: Broken pipe\n",
                    .listing = {OldMono}},
        FailureCase{
            .name = "help_on_a_full_device",
            .arguments = {"--help"},
            .launch = stdoutTo(Launch::Stdout::DevFull),
            .mount = "",
            .status = 1,
            .err = "orvalis-cli: cannot write to standard output: No space left on device\n",
            .listing = {OldMono}},
        FailureCase{
            .name = "read_only_file_system",
            .arguments = {"--seed", "7", "--out", "out"},
            .launch = {},
            .mount = "ro",
            .status = 1,
            .err = "orvalis-cli: cannot write out/island-7-0001-color.bmp: Read-only file system\n",
            .listing = {OldMono}},
        FailureCase{
            .name = "full_file_system",
            .arguments = {"--seed", "7", "--out", "out"},
            .launch = {},
            .mount = "full",
            .status = 1,
            .err =
                "orvalis-cli: cannot write out/island-7-0001-mono.bmp: No space left on device\n",
            .listing = {OldMono}}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
        return std::string(param.param.name);
    });

// Signals at random moments while a run replaces the files of an earlier one. SIGINT,
// SIGTERM and SIGHUP end the run by the signal, with its line, or it finishes;
// either way every name holds a complete file, of this run for the maps it reports
// as done, and no temporary is left. SIGKILL cannot be caught: it may leave one
// temporary, named as such, and still no short file at any name.
class CliSignals : public Cli, public ::testing::WithParamInterface<int> {};

TEST_P(CliSignals, at_any_moment_leave_only_complete_files) {
    const int signal = GetParam();
    constexpr int Maps = 12;
    const QStringList common{"--seed", "5", "--count", QString::number(Maps)};
    const auto bytesOf = [](const QStringList& arguments) {
        QByteArrayList bytes;
        for (const QString& argument : arguments) {
            bytes += argument.toUtf8();
        }
        return bytes;
    };
    Launch launch;
    launch.folder = QFile::encodeName(dir.path());
    // How long the run takes after its seed line, where the moments are picked.
    std::chrono::steady_clock::duration runTime{};
    {
        ToolProcess reference(bytesOf(common + QStringList{"--out", "reference"}), launch);
        ASSERT_TRUE(reference.waitForLine());
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(reference.finish().status, 0);
        runTime = std::chrono::steady_clock::now() - started;
    }
    const QStringList names = entries(path("reference"));
    ASSERT_EQ(names.size(), 2 * Maps);

    std::mt19937 moments(20261224 + signal);
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(runTime).count();
    std::uniform_int_distribution<long> pick(0, longest);
    constexpr int Tries = 15;
    int stopped = 0;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        SCOPED_TRACE(attempt);
        QDir(path("out")).removeRecursively();
        ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
        for (const QString& name : names) {
            ASSERT_TRUE(writeFile(QFile::encodeName(path("out/" + name)), "an older map"));
        }
        ToolProcess child(bytesOf(common + QStringList{"--out", "out"}), launch);
        // The seed line comes once the tool is ready to stop between files.
        ASSERT_TRUE(child.waitForLine());
        std::this_thread::sleep_for(std::chrono::microseconds(pick(moments)));
        child.signal(signal);
        const Result result = child.finish();

        int done = Maps;
        if (signal == SIGKILL) {
            if (result.signal == SIGKILL) {
                ++stopped;
                done = 0;
            } else {
                EXPECT_EQ(result.status, 0);
            }
        } else if (result.signal != 0) {
            // The run ends by the signal once it has cleaned up, with its line where it
            // stopped short of the last map.
            ++stopped;
            ASSERT_EQ(result.signal, signal) << result.err.toStdString();
            if (!result.err.isEmpty()) {
                const QByteArray prefix = "orvalis-cli: interrupted after ";
                ASSERT_TRUE(result.err.startsWith(prefix)) << result.err.toStdString();
                done = result.err.mid(prefix.size()).split(' ').first().toInt();
                EXPECT_EQ(result.err, prefix + QByteArray::number(done) + " of " +
                                          QByteArray::number(Maps) + " maps\n");
            }
        } else {
            EXPECT_EQ(result.status, 0) << result.err.toStdString();
        }
        QStringList left = entries(path("out"));
        if (signal == SIGKILL) {
            left.removeIf([](const QString& name) {
                return name.startsWith('.') && name.contains(TemporaryMarker);
            });
        }
        EXPECT_EQ(left, names);
        for (const QString& name : names) {
            const QByteArray bytes = readAll(path("out/" + name));
            const int map = name.split('-')[2].toInt();
            if (map <= done) {
                EXPECT_EQ(bytes, readAll(path("reference/" + name))) << name.toStdString();
            } else {
                EXPECT_TRUE(bytes == "an older map" || bytes == readAll(path("reference/" + name)))
                    << name.toStdString();
            }
        }
    }
    // The moments span the run, so most of them land in it.
    RecordProperty("stopped", stopped);
    EXPECT_GT(stopped, Tries / 3);
}

INSTANTIATE_TEST_SUITE_P(cli, CliSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

}  // namespace
}  // namespace orvalis
