#include "ui/export_choices.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <new>
#include <vector>

#include "map/progress.h"
#include "output/enlarged_picture.h"
#include "output/height_export.h"
#include "output/output_folder.h"
#include "platform/surface.h"
#include "process/byte_names.h"
#include "render/render.h"
#include "ui/user_settings.h"

namespace orvalis {

namespace {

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

QString pictureFormatName(const ExportOptions& files) {
    return QLatin1String(rowOf(files.format).name);
}

void setPictureFormat(ExportOptions& files, const QString& name) {
    if (const PictureFormatRow* row = rowNamed(PictureFormats, name.toStdString())) {
        files.format = row->format;
    }
}

ExportChoices loadExportChoices() {
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("export"));
    ExportChoices choices;
    choices.folder = settings.value(QStringLiteral("folder")).toString();
    if (choices.folder.isEmpty()) {
        choices.folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    }
    ExportOptions& files = choices.files;
    const ExportOptions defaults;
    setPictureFormat(files, settings.value(QStringLiteral("format")).toString());
    const QString heights = settings.value(QStringLiteral("heights")).toString();
    if (const HeightFormatRow* row = rowNamed(HeightFormats, heights.toStdString())) {
        files.heights = row->format;
    }
    files.exportSize = numberIn(settings.value(QStringLiteral("size")), MinExportSize,
                                MaxExportSize, defaults.exportSize);
    files.pictureScale = numberIn(settings.value(QStringLiteral("scale")), MinPictureScale,
                                  MaxPictureScale, defaults.pictureScale);
    files.masks = settings.value(QStringLiteral("masks")).toBool();
    files.json = settings.value(QStringLiteral("json")).toBool();
    files.geojson = settings.value(QStringLiteral("geojson")).toBool();
    files.gpkg = settings.value(QStringLiteral("gpkg")).toBool();
    files.contours =
        (files.geojson || files.gpkg) && settings.value(QStringLiteral("contours")).toBool();
    // A place is kept as it was given; the dialog checks it before it is used.
    const QString crs = settings.value(QStringLiteral("crs")).toString();
    if (!crs.isEmpty()) {
        files.place =
            MapPlace{crs.toStdString(), settings.value(QStringLiteral("originX")).toDouble(),
                     settings.value(QStringLiteral("originY")).toDouble(),
                     settings.value(QStringLiteral("cellSize")).toDouble()};
    }
    files.background = colorFromHex(settings.value(QStringLiteral("background")).toString())
                           .value_or(defaults.background);
    return choices;
}

void saveExportChoices(const ExportChoices& choices) {
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("export"));
    const ExportOptions& files = choices.files;
    settings.setValue(QStringLiteral("folder"), choices.folder);
    settings.setValue(QStringLiteral("format"), pictureFormatName(files));
    settings.setValue(QStringLiteral("heights"), files.heights
                                                     ? QLatin1String(rowOf(*files.heights).name)
                                                     : QLatin1String("none"));
    settings.setValue(QStringLiteral("size"), files.exportSize);
    settings.setValue(QStringLiteral("scale"), files.pictureScale);
    settings.setValue(QStringLiteral("masks"), files.masks);
    settings.setValue(QStringLiteral("json"), files.json);
    settings.setValue(QStringLiteral("geojson"), files.geojson);
    settings.setValue(QStringLiteral("contours"), files.contours);
    settings.setValue(QStringLiteral("gpkg"), files.gpkg);
    settings.setValue(QStringLiteral("crs"),
                      files.place ? QString::fromStdString(files.place->crs) : QString());
    if (files.place) {
        settings.setValue(QStringLiteral("originX"), files.place->originX);
        settings.setValue(QStringLiteral("originY"), files.place->originY);
        settings.setValue(QStringLiteral("cellSize"), files.place->cellSize);
    }
    settings.setValue(QStringLiteral("background"), colorHex(files.background));
}

QString commandLine(std::uint32_t seed, int k, const ExportChoices& choices) {
    const ExportOptions& files = choices.files;
    const ExportOptions defaults;
    QStringList words{QStringLiteral("orvalis-cli"),
                      QStringLiteral("--seed"),
                      QString::number(seed),
                      QStringLiteral("--first"),
                      QString::number(k),
                      QStringLiteral("--count"),
                      QStringLiteral("1")};
    if (pictureFormatName(files) != pictureFormatName(defaults)) {
        words << QStringLiteral("--format") << pictureFormatName(files);
    }
    if (files.pictureScale != defaults.pictureScale) {
        words << QStringLiteral("--scale") << QString::number(files.pictureScale);
    }
    if (files.background != defaults.background) {
        words << QStringLiteral("--background") << colorHex(files.background);
    }
    if (files.heights) {
        words << QStringLiteral("--heights") << QLatin1String(rowOf(*files.heights).name);
    }
    if (files.exportSize != defaults.exportSize) {
        words << QStringLiteral("--size") << QString::number(files.exportSize);
    }
    if (files.masks) {
        words << QStringLiteral("--masks");
    }
    if (files.json) {
        words << QStringLiteral("--json");
    }
    if (files.geojson) {
        words << QStringLiteral("--geojson");
    }
    if (files.gpkg) {
        words << QStringLiteral("--gpkg");
    }
    if (files.contours) {
        words << QStringLiteral("--contours");
    }
    if (files.place) {
        const auto number = [](double value) {
            return QString::number(value, 'f', QLocale::FloatingPointShortest);
        };
        words << QStringLiteral("--crs") << shellWord(QString::fromStdString(files.place->crs))
              << QStringLiteral("--origin")
              << shellWord(number(files.place->originX) + QLatin1Char(',') +
                           number(files.place->originY))
              << QStringLiteral("--cell-size") << shellWord(number(files.place->cellSize));
    }
    if (!choices.folder.isEmpty()) {
        words << QStringLiteral("--out") << shellWord(choices.folder);
    }
    return words.join(QLatin1Char(' '));
}

QString exportMap(std::uint32_t seed, int k, const IslandMap& island, const ExportChoices& choices,
                  int* written) {
    // The tool's pictures start from the background colour where the views' start from
    // theirs, so they are drawn afresh rather than taken from the views.
    Surface colorPicture(choices.files.background);
    Surface monoPicture(choices.files.background);
    NoProgress progress;
    DrawMonoMap(island, monoPicture, progress);
    DrawColorMap(island, colorPicture, progress);

    OutputFolder folder;
    if (QString error = folder.open(nameBytes(choices.folder), true); !error.isEmpty()) {
        return error;
    }
    std::vector<OutputFile> files;
    try {
        files = encodeMapFiles(choices.files, seed, k, island, colorPicture, monoPicture);
    } catch (const MapFileError& error) {
        return QStringLiteral("cannot make %1: %2").arg(folder.shownPath(error.name), error.reason);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("cannot make map %1: not enough memory").arg(k);
    }
    QString failure = writeMapFiles(folder, files);
    if (failure.isEmpty() && written != nullptr) {
        *written = static_cast<int>(files.size());
    }
    return failure;
}

}  // namespace orvalis
