#include "output/export_settings.h"

#include <QLocale>

#include <cmath>
#include <string>

#include "map/island_map.h"
#include "output/formats.h"
#include "platform/color.h"
#include "platform/whole_number.h"

namespace orvalis {

namespace {

QString rangeText(WholeRange range) {
    return QStringLiteral("%1 to %2").arg(range.min).arg(range.max);
}

QString colorText(Color color) {
    const uint rgb = uint{color.red()} << 16 | uint{color.green()} << 8 | uint{color.blue()};
    return QStringLiteral("%1").arg(rgb, 6, 16, QChar(u'0')).toUpper();
}

// Six hex digits, RRGGBB, and nothing else: no "#", sign or spaces, which toUInt
// would let through.
std::optional<Color> colorFrom(const QString& text) {
    if (text.size() != 6) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (!((unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') ||
              (unit >= u'A' && unit <= u'F'))) {
            return std::nullopt;
        }
    }
    const uint rgb = text.toUInt(nullptr, 16);
    return Color::fromRgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
}

// The names of a table's rows, and the dialog's labels of them, in the rows' order.
template <typename Row, std::size_t N>
QStringList namesOf(const Row (&rows)[N]) {
    QStringList names;
    for (const Row& row : rows) {
        names += QLatin1String(row.name);
    }
    return names;
}

template <typename Row, std::size_t N>
std::vector<const char*> labelsOf(const Row (&rows)[N]) {
    std::vector<const char*> labels;
    for (const Row& row : rows) {
        labels.push_back(row.label);
    }
    return labels;
}

// A choice kept in ExportOptions as a row's value, by the row's name.
template <auto Member>
QString choiceText(const ExportOptions& options) {
    return QLatin1String(rowOf(options.*Member).name);
}

template <auto Member, auto& Rows>
bool setChoice(ExportOptions& options, const QString& text) {
    const auto* row = rowNamed(Rows, text.toStdString());
    if (row == nullptr) {
        return false;
    }
    options.*Member = row->format;
    return true;
}

QString heightsText(const ExportOptions& options) {
    return options.heights ? QLatin1String(rowOf(*options.heights).name) : QString();
}

bool setHeights(ExportOptions& options, const QString& text) {
    const HeightFormatRow* row = rowNamed(HeightFormats, text.toStdString());
    if (row == nullptr) {
        return false;
    }
    options.heights = row->format;
    return true;
}

QString backgroundText(const ExportOptions& options) {
    return colorText(options.background);
}

bool setBackground(ExportOptions& options, const QString& text) {
    const std::optional<Color> color = colorFrom(text);
    if (!color) {
        return false;
    }
    options.background = *color;
    return true;
}

// The files at export size, whose size and tiles these are.
const QStringList TerrainFiles{"heights", "masks", "splat", "normals"};

std::vector<ExportSetting> makeExportSettings() {
    const ExportOptions defaults;
    QStringList formatNotes;
    for (const PictureFormatRow& row : PictureFormats) {
        if (*row.note != '\0') {
            formatNotes +=
                QStringLiteral("%1: %2").arg(QLatin1String(row.name), QLatin1String(row.note));
        }
    }
    QStringList heights;
    for (const HeightFormatRow& row : HeightFormats) {
        heights +=
            QStringLiteral("%1 (%2)").arg(QLatin1String(row.name), QLatin1String(row.description));
    }
    const QStringList formats = namesOf(PictureFormats);
    const QStringList conventions = namesOf(NormalConventions);
    return {
        {.kind = SettingKind::Choice,
         .name = "format",
         .valueName = formats.join(u'|'),
         .description = QStringLiteral("Picture format: %1 (%2). Default: %3.")
                            .arg(listedChoices(formats), formatNotes.join(QStringLiteral("; ")),
                                 QLatin1String(rowOf(defaults.format).name)),
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "Pictures:"),
         .choices = formats,
         .choiceLabels = labelsOf(PictureFormats),
         .text = choiceText<&ExportOptions::format>,
         .setText = setChoice<&ExportOptions::format, PictureFormats>},
        {.kind = SettingKind::Choice,
         .name = "heights",
         .valueName = namesOf(HeightFormats).join(u'|'),
         .description = QStringLiteral("Also write the heights: %1.").arg(listedChoices(heights)),
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "Heightmap:"),
         .choices = namesOf(HeightFormats),
         .choiceLabels = labelsOf(HeightFormats),
         .optional = true,
         .text = heightsText,
         .setText = setHeights},
        {.kind = SettingKind::Whole,
         .name = "size",
         .valueName = "N",
         .description = QStringLiteral("Side of the heightmaps, masks, splat and normal maps, "
                                       "%1, resampled from the grid. Default: %2, the grid "
                                       "itself.")
                            .arg(rangeText(ExportSizeRange))
                            .arg(defaults.exportSize),
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "Heightmap and mask size:"),
         .unit = QT_TRANSLATE_NOOP("orvalis::ExportDialog", " pixels"),
         .range = ExportSizeRange,
         .takenBy = TerrainFiles,
         .whole = &ExportOptions::exportSize},
        {.kind = SettingKind::Whole,
         .name = "scale",
         .valueName = "K",
         .description = QStringLiteral("Enlarge the pictures K times, %1, with square pixels. "
                                       "Default: %2.")
                            .arg(rangeText(PictureScaleRange))
                            .arg(defaults.pictureScale),
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "Enlarged:"),
         .unit = QT_TRANSLATE_NOOP("orvalis::ExportDialog", " ×"),
         .range = PictureScaleRange,
         .whole = &ExportOptions::pictureScale},
        {.kind = SettingKind::Color,
         .name = "background",
         .valueName = "RRGGBB",
         .description = QStringLiteral("Colour of the monochrome map's sea and border, six hex "
                                       "digits. Default: %1.")
                            .arg(colorText(defaults.background)),
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "Sea of the black and white map:"),
         .text = backgroundText,
         .setText = setBackground},
        {.kind = SettingKind::Flag,
         .name = "masks",
         .description = "Also write 8-bit grey masks of the land (the heights above 0) and of "
                        "the rivers.",
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "Land and river masks"),
         .flag = &ExportOptions::masks},
        {.kind = SettingKind::Decimal,
         .name = "river-width",
         .valueName = "W",
         .description = QStringLiteral("Width of the rivers in the river mask and splat maps "
                                       "above --size %1, in grid cells, %2 to %3: each river "
                                       "cell is a disc this wide with an antialiased edge. "
                                       "Default: %4.")
                            .arg(MapSize)
                            .arg(decimalText(RiverWidthRange.min))
                            .arg(decimalText(RiverWidthRange.max))
                            .arg(decimalText(defaults.riverWidth)),
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "River width above 320, in cells:"),
         .decimalRange = RiverWidthRange,
         .takenBy = {"masks", "splat"},
         .decimal = &ExportOptions::riverWidth},
        {.kind = SettingKind::Flag,
         .name = "splat",
         .description = "Also write RGBA 8-bit splat maps of the colour map's height bands: "
                        "-splat.png with the four lowest, -splat2.png with the four highest, "
                        "blended at the bands' edges, the weights of a sample summing to 255.",
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog",
                                    "Splat maps of the colour map's height bands"),
         .flag = &ExportOptions::splat},
        {.kind = SettingKind::Flag,
         .name = "normals",
         .description = "Also write a normal map of the heights, -normal.png, 8-bit RGB.",
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "Normal map of the heights"),
         .flag = &ExportOptions::normals},
        {.kind = SettingKind::Decimal,
         .name = "height-scale",
         .valueName = "S",
         .description = QStringLiteral("World units per map unit of height, for the normal map "
                                       "and the JSON file, above 0 and up to %1; a grid cell is "
                                       "one world unit across. Default: %2.")
                            .arg(decimalText(HeightScaleRange.max))
                            .arg(decimalText(defaults.heightScale)),
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "World units per unit of height:"),
         .decimalRange = HeightScaleRange,
         .takenBy = {"normals", "json"},
         .decimal = &ExportOptions::heightScale},
        {.kind = SettingKind::Choice,
         .name = "normal-convention",
         .valueName = conventions.join(u'|'),
         .description = QStringLiteral("The normal map's green pointing north, up the image, "
                                       "as OpenGL takes it (gl), or south, as DirectX does "
                                       "(dx). Default: %1.")
                            .arg(QLatin1String(rowOf(defaults.normalConvention).name)),
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "Normal map's green:"),
         .choices = conventions,
         .choiceLabels = labelsOf(NormalConventions),
         .takenBy = {"normals"},
         .text = choiceText<&ExportOptions::normalConvention>,
         .setText = setChoice<&ExportOptions::normalConvention, NormalConventions>},
        {.kind = SettingKind::Whole,
         .name = "tiles",
         .valueName = "K",
         .description = QStringLiteral("Cut the heightmap, masks, splat and normal maps into K "
                                       "x K tiles, %1, that share their edge samples, each "
                                       "(N - 1) / K + 1 samples a side for --size N, named "
                                       "<file>_x<column>_y<row>; N - 1 must be a multiple of "
                                       "K. Default: %2, whole files.")
                            .arg(rangeText(TilesRange))
                            .arg(defaults.tiles),
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "Tiles a side:"),
         .range = TilesRange,
         .takenBy = TerrainFiles,
         .whole = &ExportOptions::tiles},
        {.kind = SettingKind::Flag,
         .name = "json",
         .description =
             "Also write a JSON file per map with its seed, height range, peaks and files.",
         .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog",
                                    "JSON sidecar with the heights, peaks and file names"),
         .flag = &ExportOptions::json},
        {.kind = SettingKind::Flag,
         .name = "geojson",
         .description = "Also write island-<seed>-<kkkk>.geojson per map: the land, rivers and "
                        "peaks as GeoJSON in grid cells, x east and y south from the grid's "
                        "top-left corner; with --crs in WGS 84 longitude and latitude.",
         .label =
             QT_TRANSLATE_NOOP("orvalis::ExportDialog", "GeoJSON of the land, rivers and peaks"),
         .flag = &ExportOptions::geojson},
        {.kind = SettingKind::Flag,
         .name = "gpkg",
         .description = "Also write island-<seed>-<kkkk>.gpkg per map: a GeoPackage with the "
                        "layers land, rivers, peaks and, with --contours, contours, in the CRS "
                        "of --crs, or in grid cells north up without it.",
         .label =
             QT_TRANSLATE_NOOP("orvalis::ExportDialog", "GeoPackage of the land, rivers and peaks"),
         .flag = &ExportOptions::gpkg},
        {.kind = SettingKind::Flag,
         .name = "contours",
         .description = "With --geojson or --gpkg, also the contours of the colour map's "
                        "bands, -1 to 5.",
         .label =
             QT_TRANSLATE_NOOP("orvalis::ExportDialog", "with the contours of the colour bands"),
         .takenBy = {"geojson", "gpkg"},
         .refusedAlone = "goes into the GeoJSON or GeoPackage file",
         .flag = &ExportOptions::contours},
    };
}

// A decimal number as the tool reads it: the C locale's digits, with no spaces around
// them, as a whole number has none.
std::optional<double> decimalFrom(const QString& text) {
    bool ok = false;
    const double number = QLocale::c().toDouble(text, &ok);
    if (!ok || text.trimmed() != text || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

const std::vector<ExportSetting>& exportSettings() {
    static const std::vector<ExportSetting> table = makeExportSettings();
    return table;
}

const ExportSetting* exportSetting(const QString& name) {
    for (const ExportSetting& setting : exportSettings()) {
        if (setting.name == name) {
            return &setting;
        }
    }
    return nullptr;
}

QString listedChoices(const QStringList& choices) {
    if (choices.size() < 2) {
        return choices.join(QString());
    }
    return choices.mid(0, choices.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
           choices.constLast();
}

QString decimalText(double value) {
    return QString::number(value, 'g', 15);
}

QString settingText(const ExportSetting& setting, const ExportOptions& options) {
    switch (setting.kind) {
        case SettingKind::Flag:
            return options.*setting.flag ? QStringLiteral("true") : QStringLiteral("false");
        case SettingKind::Whole:
            return QString::number(options.*setting.whole);
        case SettingKind::Decimal:
            return decimalText(options.*setting.decimal);
        case SettingKind::Choice:
        case SettingKind::Color:
            return setting.text(options);
    }
    return {};
}

bool differsFromDefault(const ExportSetting& setting, const ExportOptions& options) {
    return settingText(setting, options) != settingText(setting, ExportOptions{});
}

bool settingIsOn(const ExportSetting& setting, const ExportOptions& options) {
    if (setting.kind == SettingKind::Flag) {
        return options.*setting.flag;
    }
    return !setting.optional || !setting.text(options).isEmpty();
}

QString numberProblem(const ExportSetting& setting, const QString& named, const QString& shown) {
    if (setting.range) {
        return QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'")
            .arg(named)
            .arg(setting.range->min)
            .arg(setting.range->max)
            .arg(shown);
    }
    const auto [min, max, openBelow] = *setting.decimalRange;
    const QString range =
        openBelow ? QStringLiteral("above %1 and up to %2") : QStringLiteral("from %1 to %2");
    return QStringLiteral("%1 must be a number %2, not '%3'")
        .arg(named, range.arg(decimalText(min), decimalText(max)), shown);
}

QString choiceProblem(const ExportSetting& setting, const QString& named, const QString& shown) {
    if (setting.kind == SettingKind::Color) {
        return QStringLiteral("%1 must be six hex digits RRGGBB, not '%2'").arg(named, shown);
    }
    return QStringLiteral("%1 must be %2, not '%3'")
        .arg(named, listedChoices(setting.choices), shown);
}

std::optional<QString> readSetting(const ExportSetting& setting, ExportOptions& options,
                                   const QString& text, const QString& named) {
    switch (setting.kind) {
        case SettingKind::Flag:
            if (text != QLatin1String("true") && text != QLatin1String("false")) {
                return QStringLiteral("%1 must be true or false, not '%2'").arg(named, text);
            }
            options.*setting.flag = text == QLatin1String("true");
            return std::nullopt;
        case SettingKind::Whole: {
            const auto number =
                wholeNumber(text.toStdString(), setting.range->min, setting.range->max);
            if (!number) {
                return numberProblem(setting, named, text);
            }
            options.*setting.whole = static_cast<int>(*number);
            return std::nullopt;
        }
        case SettingKind::Decimal: {
            const auto [min, max, openBelow] = *setting.decimalRange;
            const std::optional<double> number = decimalFrom(text);
            if (!number || *number > max || *number < min || (openBelow && *number == min)) {
                return numberProblem(setting, named, text);
            }
            options.*setting.decimal = *number;
            return std::nullopt;
        }
        case SettingKind::Choice:
        case SettingKind::Color:
            if (setting.optional && text.isEmpty()) {
                return std::nullopt;
            }
            if (!setting.setText(options, text)) {
                return choiceProblem(setting, named, text);
            }
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<SettingAlone> settingAlone(const ExportOptions& options) {
    for (const ExportSetting& setting : exportSettings()) {
        if (setting.refusedAlone.isEmpty() || !settingIsOn(setting, options)) {
            continue;
        }
        bool taken = false;
        for (const QString& name : setting.takenBy) {
            taken = taken || settingIsOn(*exportSetting(name), options);
        }
        if (!taken) {
            return SettingAlone{&setting};
        }
    }
    return std::nullopt;
}

void turnOffSettingsAlone(ExportOptions& options) {
    // Only a flag is refused alone: a value is always taken.
    while (const auto alone = settingAlone(options)) {
        options.*alone->setting->flag = false;
    }
}

}  // namespace orvalis
