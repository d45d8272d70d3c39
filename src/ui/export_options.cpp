#include "ui/export_options.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <vector>

#include "cli/map_files.h"
#include "cli/options.h"
#include "map/progress.h"
#include "output/output_folder.h"
#include "platform/surface.h"
#include "render/render.h"

namespace orvalis {

namespace {

constexpr int MinScale = 1;
constexpr int MaxScale = 16;
constexpr int MinSize = 2;
constexpr int MaxSize = 8193;

// Kept in the user's configuration folder, beside nothing else of the program's.
QSettings userSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvalis"),
                     QStringLiteral("Orvalis"));
}

const char* formatName(ImageFormat format) {
    return format == ImageFormat::Png ? "png" : "bmp";
}

int numberIn(const QVariant& value, int min, int max, int fallback) {
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && number >= min && number <= max ? number : fallback;
}

// The word as a POSIX shell reads it back: as it is where it holds nothing the shell
// treats specially, otherwise in single quotes, each ' written as '\''.
QString shellWord(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+,@%-]+$"));
    if (plain.match(word).hasMatch()) {
        return word;
    }
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The tool's settings for map k alone, with these options.
Settings toolSettings(std::uint32_t seed, int k, const ExportOptions& options) {
    Settings settings;
    settings.seed = seed;
    settings.first = k;
    settings.count = 1;
    settings.out = nameBytes(options.folder);
    settings.format = options.format;
    settings.heights = options.heights;
    settings.exportSize = options.size;
    settings.pictureScale = options.scale;
    settings.masks = options.masks;
    settings.json = options.json;
    settings.background = options.background;
    return settings;
}

}  // namespace

QString colorHex(Color color) {
    return QStringLiteral("%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<Color> colorFromHex(const QString& hex) {
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!sixDigits.match(hex).hasMatch()) {
        return std::nullopt;
    }
    const uint rgb = hex.toUInt(nullptr, 16);
    return Color::fromRgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
}

ExportOptions loadExportOptions() {
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("export"));
    ExportOptions options;
    options.folder = settings.value(QStringLiteral("folder")).toString();
    if (options.folder.isEmpty()) {
        options.folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    }
    if (settings.value(QStringLiteral("format")).toString() == QLatin1String("png")) {
        options.format = ImageFormat::Png;
    }
    const QString heights = settings.value(QStringLiteral("heights")).toString();
    for (const HeightFormatName& names : HeightFormatNames) {
        if (heights == QLatin1String(names.name)) {
            options.heights = names.format;
        }
    }
    options.size = numberIn(settings.value(QStringLiteral("size")), MinSize, MaxSize, MapSize);
    options.scale = numberIn(settings.value(QStringLiteral("scale")), MinScale, MaxScale, 1);
    options.masks = settings.value(QStringLiteral("masks")).toBool();
    options.json = settings.value(QStringLiteral("json")).toBool();
    options.background = colorFromHex(settings.value(QStringLiteral("background")).toString())
                             .value_or(colors::White);
    return options;
}

void saveExportOptions(const ExportOptions& options) {
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("export"));
    settings.setValue(QStringLiteral("folder"), options.folder);
    settings.setValue(QStringLiteral("format"), QLatin1String(formatName(options.format)));
    settings.setValue(QStringLiteral("heights"), options.heights
                                                     ? QLatin1String(namesOf(*options.heights).name)
                                                     : QLatin1String("none"));
    settings.setValue(QStringLiteral("size"), options.size);
    settings.setValue(QStringLiteral("scale"), options.scale);
    settings.setValue(QStringLiteral("masks"), options.masks);
    settings.setValue(QStringLiteral("json"), options.json);
    settings.setValue(QStringLiteral("background"), colorHex(options.background));
}

QString commandLine(std::uint32_t seed, int k, const ExportOptions& options) {
    const ExportOptions defaults;
    QStringList words{QStringLiteral("orvalis-cli"),
                      QStringLiteral("--seed"),
                      QString::number(seed),
                      QStringLiteral("--first"),
                      QString::number(k),
                      QStringLiteral("--count"),
                      QStringLiteral("1")};
    if (options.format != defaults.format) {
        words << QStringLiteral("--format") << QLatin1String(formatName(options.format));
    }
    if (options.scale != defaults.scale) {
        words << QStringLiteral("--scale") << QString::number(options.scale);
    }
    if (options.background != defaults.background) {
        words << QStringLiteral("--background") << colorHex(options.background);
    }
    if (options.heights) {
        words << QStringLiteral("--heights") << QLatin1String(namesOf(*options.heights).name);
    }
    if (options.size != defaults.size) {
        words << QStringLiteral("--size") << QString::number(options.size);
    }
    if (options.masks) {
        words << QStringLiteral("--masks");
    }
    if (options.json) {
        words << QStringLiteral("--json");
    }
    if (!options.folder.isEmpty()) {
        words << QStringLiteral("--out") << shellWord(options.folder);
    }
    return words.join(QLatin1Char(' '));
}

QString exportMap(std::uint32_t seed, int k, const IslandMap& island,
                  const ExportOptions& options) {
    const Settings settings = toolSettings(seed, k, options);
    // The tool's pictures start from the background colour, as the views' start from
    // theirs, so they are drawn afresh rather than taken from the views.
    Surface colorPicture(options.background);
    Surface monoPicture(options.background);
    NoProgress progress;
    DrawMonoMap(island, monoPicture, progress);
    DrawColorMap(island, colorPicture, progress);

    OutputFolder folder;
    if (QString error = folder.open(settings.out, true); !error.isEmpty()) {
        return error;
    }
    std::vector<StagedFile> staged;
    for (const OutputFile& file : encodeMapFiles(settings, k, island, colorPicture, monoPicture)) {
        StagedFile written;
        if (QString error = folder.stage(file.name, file.bytes, written); !error.isEmpty()) {
            return error;
        }
        staged.push_back(std::move(written));
    }
    for (StagedFile& file : staged) {
        if (QString error = file.commit(); !error.isEmpty()) {
            return error;
        }
    }
    return folder.sync();
}

}  // namespace orvalis
