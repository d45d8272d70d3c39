#include "ui/export_choices.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <new>
#include <vector>

#include "map/progress.h"
#include "output/export_settings.h"
#include "output/output_folder.h"
#include "output/tiles.h"
#include "platform/surface.h"
#include "process/byte_names.h"
#include "render/render.h"
#include "ui/user_settings.h"

namespace orvalis {

namespace {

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

ExportChoices loadExportChoices() {
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("export"));
    ExportChoices choices;
    choices.folder = settings.value(QStringLiteral("folder")).toString();
    if (choices.folder.isEmpty()) {
        choices.folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    }
    // A value the tool would refuse leaves the setting at its default.
    for (const ExportSetting& setting : exportSettings()) {
        const QVariant stored = settings.value(setting.name);
        if (stored.isValid()) {
            ExportOptions read = choices.files;
            if (!readSetting(setting, read, stored.toString(), setting.name)) {
                choices.files = read;
            }
        }
    }
    turnOffSettingsAlone(choices.files);
    // A place is kept as it was given; the dialog checks it before it is used.
    const QString crs = settings.value(QStringLiteral("crs")).toString();
    if (!crs.isEmpty()) {
        choices.files.place =
            MapPlace{crs.toStdString(), settings.value(QStringLiteral("originX")).toDouble(),
                     settings.value(QStringLiteral("originY")).toDouble(),
                     settings.value(QStringLiteral("cellSize")).toDouble()};
    }
    return choices;
}

void saveExportChoices(const ExportChoices& choices) {
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("export"));
    settings.setValue(QStringLiteral("folder"), choices.folder);
    for (const ExportSetting& setting : exportSettings()) {
        settings.setValue(setting.name, settingText(setting, choices.files));
    }
    const ExportOptions& files = choices.files;
    settings.setValue(QStringLiteral("crs"),
                      files.place ? QString::fromStdString(files.place->crs) : QString());
    if (files.place) {
        settings.setValue(QStringLiteral("originX"), files.place->originX);
        settings.setValue(QStringLiteral("originY"), files.place->originY);
        settings.setValue(QStringLiteral("cellSize"), files.place->cellSize);
    }
}

QString commandLine(std::uint32_t seed, int k, const ExportChoices& choices) {
    QStringList words{QStringLiteral("orvalis-cli"),
                      QStringLiteral("--seed"),
                      QString::number(seed),
                      QStringLiteral("--first"),
                      QString::number(k),
                      QStringLiteral("--count"),
                      QStringLiteral("1")};
    for (const ExportSetting& setting : exportSettings()) {
        if (!differsFromDefault(setting, choices.files)) {
            continue;
        }
        words << QStringLiteral("--") + setting.name;
        if (setting.kind != SettingKind::Flag) {
            words << shellWord(settingText(setting, choices.files));
        }
    }
    if (const std::optional<MapPlace>& place = choices.files.place) {
        const auto number = [](double value) {
            return QString::number(value, 'f', QLocale::FloatingPointShortest);
        };
        words << QStringLiteral("--crs") << shellWord(QString::fromStdString(place->crs))
              << QStringLiteral("--origin")
              << shellWord(number(place->originX) + QLatin1Char(',') + number(place->originY))
              << QStringLiteral("--cell-size") << shellWord(number(place->cellSize));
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

    // As the tool refuses them, before anything is written.
    if (QString refusal = tilingRefusal(choices.files.exportSize, choices.files.tiles);
        !refusal.isEmpty()) {
        return refusal;
    }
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
