#include "cli/options.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "output/output_folder.h"
#include "output/terrain_materials.h"
#include "output/tiles.h"
#include "platform/random_source.h"
#include "platform/whole_number.h"

namespace orvalis {

namespace {

constexpr qulonglong MaxSeed = 4294967295u;
constexpr qulonglong MaxCount = 1000000;
constexpr qulonglong MaxJobs = 1024;
constexpr qulonglong MinSize = 2;
constexpr qulonglong MaxSize = 8193;
constexpr qulonglong MaxScale = 16;
constexpr double MaxHeightScale = 1000000;

const char* const Examples =
    "Examples:\n"
    "  orvalis-cli --seed 7 --count 100\n"
    "      The first 100 maps of seed 7, as BMP pictures in the current folder.\n"
    "  orvalis-cli -s 7 -f png --heights png16 -o maps\n"
    "      Map 1 of seed 7 as PNG pictures and a 16-bit heightmap in the folder maps.\n"
    "  orvalis-cli -s 7 --heights r16 --size 513 --json -o terrain\n"
    "      A 513 x 513 raw heightmap for a game engine, with its heights in a JSON file.\n";

std::optional<Color> backgroundColor(const QString& text) {
    if (text.size() != 6) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c.unicode() > 0x7f || !std::isxdigit(c.unicode())) {
            return std::nullopt;
        }
    }
    const uint rgb = text.toUInt(nullptr, 16);
    return Color::fromRgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
}

// The processors this process may run on, which a container or taskset may hold to
// fewer than the machine has.
int usableProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return 1;
    }
    return std::clamp(CPU_COUNT(&allowed), 1, static_cast<int>(MaxJobs));
}

void printUsageError(const QString& message) {
    printError(message);
    std::fputs("Try 'orvalis-cli --help'.\n", stderr);
}

// Prints text on stdout and ends the process: 0, or 1 where stdout fails.
[[noreturn]] void printAndExit(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::exit(flushOutput() ? 0 : WriteError);
}

// Reads one whole-number option into value where it is given.
template <typename T>
bool readNumber(const QCommandLineParser& parser, const QCommandLineOption& option, qulonglong min,
                qulonglong max, T& value) {
    if (!parser.isSet(option)) {
        return true;
    }
    const QString text = parser.value(option);
    const auto number = wholeNumber(text.toStdString(), min, max);
    if (!number) {
        printUsageError(QStringLiteral("--%1 must be a whole number from %2 to %3, not '%4'")
                            .arg(option.names().constLast())
                            .arg(min)
                            .arg(max)
                            .arg(text));
        return false;
    }
    value = static_cast<T>(*number);
    return true;
}

// Reads one decimal option into value where it is given: from min to max, or above
// min where the lower end is open.
bool readDecimal(const QCommandLineParser& parser, const QCommandLineOption& option, double min,
                 double max, bool openBelow, double& value) {
    if (!parser.isSet(option)) {
        return true;
    }
    const QString text = parser.value(option);
    bool ok = false;
    const double number = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(number) || number > max || number < min ||
        (openBelow && number == min)) {
        const QString range =
            openBelow ? QStringLiteral("above %1 and up to %2") : QStringLiteral("from %1 to %2");
        printUsageError(QStringLiteral("--%1 must be a number %2, not '%3'")
                            .arg(option.names().constLast(), range.arg(min).arg(max), text));
        return false;
    }
    value = number;
    return true;
}

}  // namespace

void printError(const QString& message) {
    std::fprintf(stderr, "orvalis-cli: %s\n", printable(message).toLocal8Bit().constData());
    std::fflush(stderr);
}

bool flushOutput() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return true;
    }
    const int error = errno;
    printError(QStringLiteral("cannot write to standard output: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

QStringList argumentsFrom(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments += nameFromBytes(QByteArray(argv[i]));
    }
    return arguments;
}

std::optional<Settings> parseArguments(QCommandLineParser& parser, const QStringList& arguments) {
    const QCommandLineOption seedOption(
        {"s", "seed"},
        "Seed of the random source, a whole number from 0 to 4294967295. Default: taken "
        "from the clock, and printed.",
        "N");
    const QCommandLineOption countOption({"n", "count"},
                                         "Number of maps written, 1 to 1000000. Default: 1.", "N");
    const QCommandLineOption firstOption(
        "first",
        "Number of the first map written, 1 to 1000000; the maps before it are made but not "
        "written. Default: 1.",
        "K");
    const QCommandLineOption outOption(
        {"o", "out"}, "Folder for the files, created if missing. Default: the current folder.",
        "DIR");
    const QCommandLineOption formatOption({"f", "format"},
                                          "Picture format: bmp or png. Default: bmp.", "bmp|png");
    const QCommandLineOption heightsOption(
        "heights",
        "Also write the heights: pfm (the exact float32 heights as a Portable FloatMap), png16 "
        "(16-bit grey PNG, value = clamp(round((h + 16) * 2048), 0, 65535), so sea level is "
        "32768 on every map), r16 (the png16 values as raw little-endian 16-bit, row 0 first) "
        "or exr (OpenEXR, the exact float32 heights).",
        "pfm|png16|r16|exr");
    const QCommandLineOption sizeOption("size",
                                        "Side of the heightmaps, masks, splat and normal maps, 2 "
                                        "to 8193, resampled from the grid. Default: 320, "
                                        "the grid itself.",
                                        "N");
    const QCommandLineOption scaleOption(
        "scale", "Enlarge the pictures K times, 1 to 16, with square pixels. Default: 1.", "K");
    const QCommandLineOption masksOption(
        "masks", "Also write 8-bit grey masks of the land and of the rivers.");
    const QCommandLineOption riverWidthOption(
        "river-width",
        "Width of the rivers in the river mask and splat maps above --size 320, in grid cells, "
        "1 to 16: each river cell is a disc this wide with an antialiased edge. Default: 1.",
        "W");
    const QCommandLineOption splatOption(
        "splat",
        "Also write RGBA 8-bit splat maps of the colour map's height bands: -splat.png with the "
        "four lowest and -splat2.png with the four highest, blended at each band's edge, the "
        "weights of a sample summing to 255.");
    const QCommandLineOption normalsOption(
        "normals", "Also write a normal map of the heights, -normal.png, 8-bit RGB.");
    const QCommandLineOption heightScaleOption(
        "height-scale",
        "World units per map unit of height for the normal map and the JSON file, above 0 and up "
        "to 1000000; one grid cell is one world unit across. Default: 1.",
        "S");
    const QCommandLineOption normalConventionOption(
        "normal-convention",
        "Green of the normal map pointing north, up the image (gl: Blender, Godot, Unity) or "
        "south (dx: Unreal). Default: gl.",
        "gl|dx");
    const QCommandLineOption tilesOption(
        "tiles",
        "Cut the heightmap, masks, splat and normal maps into K x K tiles, 1 to 16, that share "
        "their edge samples, each (N - 1) / K + 1 samples a side, named <file>_x<column>_y<row>; "
        "N - 1 must be a multiple of K. Default: 1, whole files.",
        "K");
    const QCommandLineOption jsonOption(
        "json", "Also write a JSON file per map with its seed, height range, peaks and files.");
    const QCommandLineOption backgroundOption(
        "background",
        "Colour of the monochrome map's sea and border, six hex digits. Default: FFFFFF.",
        "RRGGBB");
    const QCommandLineOption jobsOption(
        {"j", "jobs"},
        "Threads that make and write the maps, 1 to 1024. Default: the processors this "
        "process may use.",
        "N");
    const QCommandLineOption quietOption({"q", "quiet"}, "Print nothing but errors.");
    const QCommandLineOption helpOption({"h", "help"}, "Print this help and exit.");
    const QCommandLineOption versionOption({"v", "version"}, "Print the version and exit.");
    // Qt's parsers offer --help-all for Qt's own options, which this tool has none of;
    // it is taken as --help, and not listed.
    QCommandLineOption helpAllOption("help-all", "Print this help and exit.");
    helpAllOption.setFlags(QCommandLineOption::HiddenFromHelp);

    parser.setApplicationDescription(
        "Makes random island maps. Map k is the k-th map made from one random source seeded "
        "with the seed, the same island as the k-th click on \"make map\" in a window seeded "
        "the same way. For each map it writes\n"
        "  DIR/island-<seed>-<kkkk>-color.<ext> and DIR/island-<seed>-<kkkk>-mono.<ext>,\n"
        "and with --heights DIR/island-<seed>-<kkkk>-height.<ext> (kkkk: k with at least four "
        "digits). Each file is replaced only by a complete new one; a symlink at a file's name "
        "is replaced, never followed.");
    const QList<QCommandLineOption> valueOptions{seedOption,
                                                 countOption,
                                                 firstOption,
                                                 outOption,
                                                 formatOption,
                                                 heightsOption,
                                                 sizeOption,
                                                 scaleOption,
                                                 backgroundOption,
                                                 jobsOption,
                                                 riverWidthOption,
                                                 heightScaleOption,
                                                 normalConventionOption,
                                                 tilesOption};
    parser.addOptions(valueOptions);
    parser.addOptions({masksOption, splatOption, normalsOption, jsonOption, quietOption, helpOption,
                       helpAllOption, versionOption});

    if (!parser.parse(arguments)) {
        printUsageError(parser.errorText());
        return std::nullopt;
    }
    if (parser.isSet(helpOption) || parser.isSet(helpAllOption)) {
        printAndExit(parser.helpText() + '\n' + Examples);
    }
    if (parser.isSet(versionOption)) {
        printAndExit(QStringLiteral("orvalis-cli %1\n").arg(ORVALIS_VERSION));
    }
    if (!parser.positionalArguments().isEmpty()) {
        printUsageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]));
        return std::nullopt;
    }
    // A second value would silently win over the first; which one was meant is unknown.
    for (const QCommandLineOption& option : valueOptions) {
        if (parser.values(option).size() > 1) {
            printUsageError(QStringLiteral("--%1 is given more than once; give it once")
                                .arg(option.names().constLast()));
            return std::nullopt;
        }
    }

    Settings settings;
    settings.jobs = usableProcessors();
    if (parser.isSet(seedOption)) {
        if (!readNumber(parser, seedOption, 0, MaxSeed, settings.seed)) {
            return std::nullopt;
        }
    } else {
        settings.seed = clockSeed();
    }
    if (!readNumber(parser, countOption, 1, MaxCount, settings.count) ||
        !readNumber(parser, firstOption, 1, MaxCount, settings.first) ||
        !readNumber(parser, sizeOption, MinSize, MaxSize, settings.files.exportSize) ||
        !readNumber(parser, scaleOption, 1, MaxScale, settings.files.pictureScale) ||
        !readNumber(parser, jobsOption, 1, MaxJobs, settings.jobs) ||
        !readNumber(parser, tilesOption, 1, MaxTiles, settings.files.tiles) ||
        !readDecimal(parser, riverWidthOption, MinRiverWidth, MaxRiverWidth, false,
                     settings.files.riverWidth) ||
        !readDecimal(parser, heightScaleOption, 0, MaxHeightScale, true,
                     settings.files.heightScale)) {
        return std::nullopt;
    }
    if (parser.isSet(formatOption)) {
        const QString text = parser.value(formatOption);
        if (text == "bmp") {
            settings.files.format = ImageFormat::Bmp;
        } else if (text == "png") {
            settings.files.format = ImageFormat::Png;
        } else {
            printUsageError(QStringLiteral("--format must be bmp or png, not '%1'").arg(text));
            return std::nullopt;
        }
    }
    if (parser.isSet(heightsOption)) {
        const QString text = parser.value(heightsOption);
        for (const HeightFormatName& names : HeightFormatNames) {
            if (text == QLatin1String(names.name)) {
                settings.files.heights = names.format;
            }
        }
        if (!settings.files.heights) {
            printUsageError(
                QStringLiteral("--heights must be pfm, png16, r16 or exr, not '%1'").arg(text));
            return std::nullopt;
        }
    }
    if (parser.isSet(normalConventionOption)) {
        const QString text = parser.value(normalConventionOption);
        if (text == "gl") {
            settings.files.normalConvention = NormalConvention::OpenGl;
        } else if (text == "dx") {
            settings.files.normalConvention = NormalConvention::DirectX;
        } else {
            printUsageError(
                QStringLiteral("--normal-convention must be gl or dx, not '%1'").arg(text));
            return std::nullopt;
        }
    }
    // Before anything is written: tiles that would not share their edges.
    if (const QString refusal = tilingRefusal(settings.files.exportSize, settings.files.tiles);
        !refusal.isEmpty()) {
        printError(refusal);
        return std::nullopt;
    }
    if (parser.isSet(backgroundOption)) {
        const QString text = parser.value(backgroundOption);
        const auto background = backgroundColor(text);
        if (!background) {
            printUsageError(
                QStringLiteral("--background must be six hex digits RRGGBB, not '%1'").arg(text));
            return std::nullopt;
        }
        settings.files.background = *background;
    }
    // The folder's bytes exactly as given, whatever they are.
    settings.out =
        parser.isSet(outOption) ? nameBytes(parser.value(outOption)) : QByteArrayLiteral(".");
    if (settings.out.isEmpty()) {
        printUsageError("--out must name a folder");
        return std::nullopt;
    }
    settings.files.masks = parser.isSet(masksOption);
    settings.files.splat = parser.isSet(splatOption);
    settings.files.normals = parser.isSet(normalsOption);
    settings.files.json = parser.isSet(jsonOption);
    settings.quiet = parser.isSet(quietOption);
    return settings;
}

}  // namespace orvalis
