// orvalis-cli: makes maps without a window, for many maps at once, for maps made
// again from their seed, and for heightmaps to take into a game engine.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "map/island_map.h"
#include "map/make_map.h"
#include "map/progress.h"
#include "platform/image_file.h"
#include "platform/random_source.h"
#include "platform/surface.h"

namespace orvalis {
namespace {

constexpr int UsageError = 2;
constexpr int WriteError = 1;
constexpr qulonglong MaxSeed = 4294967295u;
constexpr qulonglong MaxCount = 1000000;

struct Settings {
    std::uint32_t seed = 0;
    int count = 1;
    QString out;
    ImageFormat format = ImageFormat::Bmp;
    std::optional<HeightFormat> heights;
    Color background = colors::White;
    bool quiet = false;
};

void printError(const QString& message) {
    std::fprintf(stderr, "orvalis-cli: %s\n", qPrintable(message));
}

// Only plain decimal digits: toULongLong alone would also take a sign, spaces or "0x".
std::optional<qulonglong> wholeNumber(const QString& text, qulonglong max) {
    if (text.isEmpty() || text.size() > 20) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > max) {
        return std::nullopt;
    }
    return value;
}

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

// Reads and checks every argument before anything is written. Returns the settings,
// or prints a one-line error and returns nothing.
std::optional<Settings> parseArguments(QCommandLineParser& parser, const QStringList& arguments) {
    const QCommandLineOption seedOption(
        "seed",
        "Seed of the random source, a whole number from 0 to 4294967295. Default: taken "
        "from the clock, and printed.",
        "N");
    const QCommandLineOption countOption("count", "Number of maps, 1 to 1000000. Default: 1.", "N");
    const QCommandLineOption outOption(
        "out", "Folder for the files, created if missing. Default: the current folder.", "DIR");
    const QCommandLineOption formatOption("format", "Picture format: bmp or png. Default: bmp.",
                                          "bmp|png");
    const QCommandLineOption heightsOption(
        "heights",
        "Also write the heights: pfm (the exact float32 heights as a Portable FloatMap) or png16 "
        "(16-bit grey PNG, value = clamp(round((h + 16) * 2048), 0, 65535), so sea level is "
        "32768 on every map).",
        "pfm|png16");
    const QCommandLineOption backgroundOption(
        "background",
        "Colour of the monochrome map's sea and border, six hex digits. Default: FFFFFF.",
        "RRGGBB");
    const QCommandLineOption quietOption("quiet", "Print nothing but errors.");

    parser.setApplicationDescription(
        "Makes random island maps. Map k (k = 1 to count) is the k-th map made from one random "
        "source seeded with the seed, the same island as the k-th click on \"make map\" in a "
        "window seeded the same way. For each map it writes\n"
        "  DIR/island-<seed>-<kkkk>-color.<ext> and DIR/island-<seed>-<kkkk>-mono.<ext>,\n"
        "and with --heights DIR/island-<seed>-<kkkk>-height.pfm or .png (kkkk: k with at least "
        "four digits).");
    parser.addOptions({seedOption, countOption, outOption, formatOption, heightsOption,
                       backgroundOption, quietOption});
    parser.addHelpOption();
    parser.addVersionOption();

    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return std::nullopt;
    }
    if (parser.isSet("help")) {
        parser.showHelp(0);
    }
    if (parser.isSet("version")) {
        parser.showVersion();
    }
    if (!parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]));
        return std::nullopt;
    }

    Settings settings;
    if (parser.isSet(seedOption)) {
        const QString text = parser.value(seedOption);
        const auto seed = wholeNumber(text, MaxSeed);
        if (!seed) {
            printError(
                QStringLiteral("--seed must be a whole number from 0 to 4294967295, not '%1'")
                    .arg(text));
            return std::nullopt;
        }
        settings.seed = static_cast<std::uint32_t>(*seed);
    } else {
        settings.seed = clockSeed();
    }
    if (parser.isSet(countOption)) {
        const QString text = parser.value(countOption);
        const auto count = wholeNumber(text, MaxCount);
        if (!count || *count == 0) {
            printError(QStringLiteral("--count must be a whole number from 1 to 1000000, not '%1'")
                           .arg(text));
            return std::nullopt;
        }
        settings.count = static_cast<int>(*count);
    }
    if (parser.isSet(formatOption)) {
        const QString text = parser.value(formatOption);
        if (text == "bmp") {
            settings.format = ImageFormat::Bmp;
        } else if (text == "png") {
            settings.format = ImageFormat::Png;
        } else {
            printError(QStringLiteral("--format must be bmp or png, not '%1'").arg(text));
            return std::nullopt;
        }
    }
    if (parser.isSet(heightsOption)) {
        const QString text = parser.value(heightsOption);
        if (text == "pfm") {
            settings.heights = HeightFormat::Pfm;
        } else if (text == "png16") {
            settings.heights = HeightFormat::Png16;
        } else {
            printError(QStringLiteral("--heights must be pfm or png16, not '%1'").arg(text));
            return std::nullopt;
        }
    }
    if (parser.isSet(backgroundOption)) {
        const QString text = parser.value(backgroundOption);
        const auto background = backgroundColor(text);
        if (!background) {
            printError(
                QStringLiteral("--background must be six hex digits RRGGBB, not '%1'").arg(text));
            return std::nullopt;
        }
        settings.background = *background;
    }
    settings.out = parser.isSet(outOption) ? parser.value(outOption) : QStringLiteral(".");
    if (settings.out.isEmpty()) {
        printError("--out must name a folder");
        return std::nullopt;
    }
    settings.quiet = parser.isSet(quietOption);
    return settings;
}

// Creates the output folder where missing. QDir::mkpath gives no reason when it fails;
// the standard library does.
QString makeOutputFolder(const QString& out) {
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(out).toStdString(), error);
    if (error) {
        return QStringLiteral("cannot create output folder %1: %2")
            .arg(out, QString::fromLocal8Bit(error.message()));
    }
    if (!QFileInfo(out).isDir()) {
        return QStringLiteral("cannot create output folder %1: a file of that name is in the way")
            .arg(out);
    }
    return {};
}

// A bar on stderr, redrawn in place whenever its filled part or its percentage moves.
class ProgressBar {
public:
    explicit ProgressBar(int total) : total_(total) {}

    void show(int done) {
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
    int total_;
    int shownPercent_ = -1;
};

QString fileName(const Settings& settings, int k, const char* kind, const char* extension) {
    return QDir(settings.out)
        .filePath(QStringLiteral("island-%1-%2-%3.%4")
                      .arg(settings.seed)
                      .arg(k, 4, 10, QChar(u'0'))
                      .arg(QLatin1String(kind), QLatin1String(extension)));
}

int run(const Settings& settings) {
    if (const QString error = makeOutputFolder(settings.out); !error.isEmpty()) {
        printError(error);
        return WriteError;
    }
    if (!settings.quiet) {
        std::printf("seed %u\n", settings.seed);
        std::fflush(stdout);
    }

    const char* pictureExtension = settings.format == ImageFormat::Bmp ? "bmp" : "png";
    const char* heightExtension = settings.heights == HeightFormat::Pfm ? "pfm" : "png";
    std::optional<ProgressBar> bar;
    if (!settings.quiet && settings.count > 1 && isatty(STDERR_FILENO)) {
        bar.emplace(settings.count);
        bar->show(0);
    }

    // One map, one random source and one pair of pictures for the whole run, as the
    // window keeps them, so map k is the k-th click's island.
    IslandMap map;
    RandomSource random(settings.seed);
    NoProgress progress;
    Surface colorPicture(settings.background);
    Surface monoPicture(settings.background);
    int written = 0;
    for (int k = 1; k <= settings.count; ++k) {
        MakeMap(map, random, progress, colorPicture, monoPicture);
        QString error = writeImageFile(
            colorPicture, fileName(settings, k, "color", pictureExtension), settings.format);
        if (error.isEmpty()) {
            ++written;
            error = writeImageFile(monoPicture, fileName(settings, k, "mono", pictureExtension),
                                   settings.format);
        }
        if (error.isEmpty() && settings.heights) {
            ++written;
            error = writeHeightMap(map.HeightMap, fileName(settings, k, "height", heightExtension),
                                   *settings.heights);
        }
        if (!error.isEmpty()) {
            if (bar) {
                bar->finish();
            }
            printError(error);
            return WriteError;
        }
        ++written;
        if (bar) {
            bar->show(k);
        }
    }
    if (bar) {
        bar->finish();
    }
    if (!settings.quiet) {
        std::printf("wrote %d files to %s\n", written,
                    qPrintable(QDir::toNativeSeparators(settings.out)));
    }
    return 0;
}

}  // namespace
}  // namespace orvalis

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("orvalis-cli");
    QCoreApplication::setApplicationVersion(ORVALIS_VERSION);

    QCommandLineParser parser;
    const auto settings = orvalis::parseArguments(parser, QCoreApplication::arguments());
    if (!settings) {
        return orvalis::UsageError;
    }
    return orvalis::run(*settings);
}
