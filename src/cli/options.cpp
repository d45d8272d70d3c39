#include "cli/options.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "geo/map_projection.h"
#include "output/enlarged_picture.h"
#include "output/height_export.h"
#include "output/output_folder.h"
#include "output/terrain_materials.h"
#include "output/tiles.h"
#include "platform/random_source.h"
#include "platform/whole_number.h"
#include "process/byte_names.h"
#include "process/command_line.h"
#include "process/printable.h"
#include "process/processors.h"

namespace orvalis {

namespace {

struct ConventionName {
    NormalConvention convention;
    const char* name;
};
constexpr ConventionName ConventionNames[] = {{NormalConvention::OpenGl, "gl"},
                                              {NormalConvention::DirectX, "dx"}};

// The width of the help text, which help2man and a terminal of 80 columns both show
// unbroken.
constexpr int HelpWidth = 79;
// Where an option's description starts in the help text.
constexpr int DescriptionColumn = 33;

struct Example {
    const char* command;
    const char* result;
};
constexpr Example Examples[] = {
    {"orvalis-cli --seed 7 --count 100",
     "The first 100 maps of seed 7, as BMP pictures in the current folder."},
    {"orvalis-cli -s 7 -f png --heights png16 -o maps",
     "Map 1 of seed 7 as PNG pictures and a 16-bit heightmap in the folder maps."},
    {"orvalis-cli -s 7 --heights r16 --size 513 --json -o terrain",
     "A 513 x 513 raw heightmap for a game engine, with its heights in a JSON file."},
    {"orvalis-cli -s 7 --heights r16 --size 4033 --tiles 4 --masks --splat --json",
     "Heightmap, masks and splat maps for a terrain in 4 x 4 tiles of 1009 samples a "
     "side, each tile placed in the JSON file."},
    {"orvalis-cli -s 7 -f svg --geojson --contours",
     "Map 1 of seed 7 as SVG drawings, with its land, rivers, peaks and contours as GeoJSON "
     "in island-7-0001.geojson."},
};

QString hexColor(Color color) {
    const uint rgb = uint{color.red()} << 16 | uint{color.green()} << 8 | uint{color.blue()};
    return QStringLiteral("%1").arg(rgb, 6, 16, QChar(u'0')).toUpper();
}

// A decimal option's number as the help text and its messages show it: 1000000, 0.5.
QString decimal(double value) {
    return QString::number(value, 'g', 15);
}

// The choices as "a, b or c".
QString listed(const QStringList& choices) {
    if (choices.size() < 2) {
        return choices.join(QString());
    }
    return choices.mid(0, choices.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
           choices.constLast();
}

std::vector<OptionEntry> makeOptionTable() {
    const Settings defaults;
    const ExportOptions& files = defaults.files;
    QStringList formats;
    QStringList formatNotes;
    for (const PictureFormatRow& row : PictureFormats) {
        formats += QLatin1String(row.name);
        if (*row.note != '\0') {
            formatNotes +=
                QStringLiteral("%1: %2").arg(QLatin1String(row.name), QLatin1String(row.note));
        }
    }
    QStringList heights;
    QStringList heightDescriptions;
    for (const HeightFormatRow& row : HeightFormats) {
        heights += QLatin1String(row.name);
        heightDescriptions +=
            QStringLiteral("%1 (%2)").arg(QLatin1String(row.name), QLatin1String(row.description));
    }
    QStringList conventions;
    for (const ConventionName& names : ConventionNames) {
        conventions += QLatin1String(names.name);
    }
    const auto range = [](WholeRange r) {
        return QStringLiteral("%1 to %2").arg(r.min).arg(r.max);
    };
    return {
        {.option = Option::Seed,
         .names = {"s", "seed"},
         .valueName = "N",
         .description = QStringLiteral("Seed of the random source, a whole number from %1. "
                                       "Default: taken from the clock, and printed.")
                            .arg(range(SeedRange)),
         .range = SeedRange},
        {.option = Option::Count,
         .names = {"n", "count"},
         .valueName = "N",
         .description = QStringLiteral("Number of maps written, %1. Default: %2.")
                            .arg(range(MapNumberRange))
                            .arg(defaults.count),
         .range = MapNumberRange},
        {.option = Option::First,
         .names = {"first"},
         .valueName = "K",
         .description = QStringLiteral("Number of the first map written, %1; the maps before it "
                                       "are made but not written. Default: %2.")
                            .arg(range(MapNumberRange))
                            .arg(defaults.first),
         .range = MapNumberRange},
        {.option = Option::Out,
         .names = {"o", "out"},
         .valueName = "DIR",
         .description = "Folder for the files, created if missing. Default: the current folder.",
         .folder = true},
        {.option = Option::Format,
         .names = {"f", "format"},
         .valueName = formats.join(u'|'),
         .description = QStringLiteral("Picture format: %1 (%2). Default: %3.")
                            .arg(listed(formats), formatNotes.join(QStringLiteral("; ")),
                                 QLatin1String(rowOf(files.format).name)),
         .choices = formats},
        {.option = Option::Heights,
         .names = {"heights"},
         .valueName = heights.join(u'|'),
         .description =
             QStringLiteral("Also write the heights: %1.").arg(listed(heightDescriptions)),
         .choices = heights},
        {.option = Option::Size,
         .names = {"size"},
         .valueName = "N",
         .description = QStringLiteral("Side of the heightmaps, masks, splat and normal maps, "
                                       "%1, resampled from the grid. Default: %2, the grid "
                                       "itself.")
                            .arg(range(ExportSizeRange))
                            .arg(files.exportSize),
         .range = ExportSizeRange},
        {.option = Option::Scale,
         .names = {"scale"},
         .valueName = "K",
         .description = QStringLiteral("Enlarge the pictures K times, %1, with square pixels. "
                                       "Default: %2.")
                            .arg(range(PictureScaleRange))
                            .arg(files.pictureScale),
         .range = PictureScaleRange},
        {.option = Option::Background,
         .names = {"background"},
         .valueName = "RRGGBB",
         .description = QStringLiteral("Colour of the monochrome map's sea and border, six hex "
                                       "digits. Default: %1.")
                            .arg(hexColor(files.background))},
        {.option = Option::Jobs,
         .names = {"j", "jobs"},
         .valueName = "N",
         .description = QStringLiteral("Threads that make and write the maps, %1. Default: the "
                                       "processors this process may use.")
                            .arg(range(JobsRange)),
         .range = JobsRange},
        {.option = Option::Masks,
         .names = {"masks"},
         .description = "Also write 8-bit grey masks of the land (the heights above 0) and of "
                        "the rivers."},
        {.option = Option::RiverWidth,
         .names = {"river-width"},
         .valueName = "W",
         .description = QStringLiteral("Width of the rivers in the river mask and splat maps "
                                       "above --size %1, in grid cells, %2 to %3: each river "
                                       "cell is a disc this wide with an antialiased edge. "
                                       "Default: %4.")
                            .arg(MapSize)
                            .arg(decimal(RiverWidthRange.min))
                            .arg(decimal(RiverWidthRange.max))
                            .arg(decimal(files.riverWidth)),
         .decimalRange = RiverWidthRange},
        {.option = Option::Splat,
         .names = {"splat"},
         .description = "Also write RGBA 8-bit splat maps of the colour map's height bands: "
                        "-splat.png with the four lowest, -splat2.png with the four highest, "
                        "blended at the bands' edges, the weights of a sample summing to 255."},
        {.option = Option::Normals,
         .names = {"normals"},
         .description = "Also write a normal map of the heights, -normal.png, 8-bit RGB."},
        {.option = Option::HeightScale,
         .names = {"height-scale"},
         .valueName = "S",
         .description = QStringLiteral("World units per map unit of height, for the normal map "
                                       "and the JSON file, above 0 and up to %1; a grid cell is "
                                       "one world unit across. Default: %2.")
                            .arg(decimal(HeightScaleRange.max))
                            .arg(decimal(files.heightScale)),
         .decimalRange = HeightScaleRange},
        {.option = Option::NormalConvention,
         .names = {"normal-convention"},
         .valueName = conventions.join(u'|'),
         .description = QStringLiteral("The normal map's green pointing north, up the image, "
                                       "as OpenGL takes it (gl), or south, as DirectX does "
                                       "(dx). Default: %1.")
                            .arg(QLatin1String(ConventionNames[0].name)),
         .choices = conventions},
        {.option = Option::Tiles,
         .names = {"tiles"},
         .valueName = "K",
         .description = QStringLiteral("Cut the heightmap, masks, splat and normal maps into K "
                                       "x K tiles, %1, that share their edge samples, each "
                                       "(N - 1) / K + 1 samples a side for --size N, named "
                                       "<file>_x<column>_y<row>; N - 1 must be a multiple of "
                                       "K. Default: %2, whole files.")
                            .arg(range(TilesRange))
                            .arg(files.tiles),
         .range = TilesRange},
        {.option = Option::Json,
         .names = {"json"},
         .description =
             "Also write a JSON file per map with its seed, height range, peaks and files."},
        {.option = Option::Geojson,
         .names = {"geojson"},
         .description = "Also write island-<seed>-<kkkk>.geojson per map: the land, rivers and "
                        "peaks as GeoJSON in grid cells, x east and y south from the grid's "
                        "top-left corner; with --crs in WGS 84 longitude and latitude."},
        {.option = Option::Contours,
         .names = {"contours"},
         .description = "With --geojson or --gpkg, also the contours of the colour map's "
                        "bands, -1 to 5."},
        {.option = Option::Gpkg,
         .names = {"gpkg"},
         .description = "Also write island-<seed>-<kkkk>.gpkg per map: a GeoPackage with the "
                        "layers land, rivers, peaks and, with --contours, contours, in the CRS "
                        "of --crs, or in grid cells north up without it."},
        {.option = Option::Crs,
         .names = {"crs"},
         .valueName = "CRS",
         .description = "Place the map in this coordinate reference system: any definition "
                        "PROJ takes, such as EPSG:32633, a WKT or a PROJ string. Needs "
                        "--origin and --cell-size."},
        {.option = Option::Origin,
         .names = {"origin"},
         .valueName = "X,Y",
         .description = "With --crs, the map's north-west corner in the CRS's units, x east "
                        "and y north."},
        {.option = Option::CellSize,
         .names = {"cell-size"},
         .valueName = "D",
         .description = QStringLiteral("With --crs, the width of one grid cell in the CRS's "
                                       "units, above 0; the samples of --size N are then "
                                       "%1 * D / (N - 1) apart.")
                            .arg(MapSize - 1)},
        {.option = Option::Quiet,
         .names = {"q", "quiet"},
         .description = "Print nothing but errors."},
        {.option = Option::Help,
         .names = {"h", "help"},
         .description = "Print this help and exit."},
        {.option = Option::Version,
         .names = {"v", "version"},
         .description = "Print the version and exit."},
        // Qt's parsers offer --help-all for Qt's own options, which this tool has none of.
        {.option = Option::HelpAll,
         .names = {"help-all"},
         .description = "Print this help and exit.",
         .listed = false},
    };
}

// The columns a character takes on a terminal: two for the wide characters of East
// Asian scripts, such as the window's button captions, one for the rest.
int columnsOf(QChar c) {
    const char16_t u = c.unicode();
    const bool wide = (u >= 0x1100 && u <= 0x115f) || (u >= 0x2e80 && u <= 0xa4cf) ||
                      (u >= 0xac00 && u <= 0xd7a3) || (u >= 0xf900 && u <= 0xfaff) ||
                      (u >= 0xfe30 && u <= 0xfe4f) || (u >= 0xff00 && u <= 0xff60) ||
                      (u >= 0xffe0 && u <= 0xffe6);
    return wide ? 2 : 1;
}

int columnsOf(const QString& text) {
    int columns = 0;
    for (const QChar c : text) {
        columns += columnsOf(c);
    }
    return columns;
}

// The words of text in lines of at most HelpWidth columns, each line after the first
// indented by indent spaces; the first starts at column `start`. A word longer than a
// line stands on a line of its own.
QString wrapped(const QString& text, int indent, int start) {
    QString out;
    int column = start;
    bool lineEmpty = true;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const int width = columnsOf(word);
        if (!lineEmpty && column + 1 + width > HelpWidth) {
            out += u'\n' + QString(indent, u' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += u' ';
            ++column;
        }
        out += word;
        column += width;
        lineEmpty = false;
    }
    return out;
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

const OptionEntry& entryOf(Option option) {
    return optionTable()[static_cast<std::size_t>(option)];
}

QString longName(Option option) {
    return QStringLiteral("--") + entryOf(option).names.constLast();
}

// Reads one whole-number option into value where it is given; otherwise leaves value
// as it is. Returns the problem where the text is no whole number in the option's range.
template <typename T>
std::optional<UsageProblem> readNumber(const QCommandLineParser& parser,
                                       const std::vector<QCommandLineOption>& options,
                                       Option option, T& value) {
    const std::size_t index = static_cast<std::size_t>(option);
    if (!parser.isSet(options[index])) {
        return std::nullopt;
    }
    const WholeRange range = *entryOf(option).range;
    const QString text = parser.value(options[index]);
    const auto number = wholeNumber(text.toStdString(), range.min, range.max);
    if (!number) {
        return UsageProblem{QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'")
                                .arg(longName(option))
                                .arg(range.min)
                                .arg(range.max)
                                .arg(text)};
    }
    value = static_cast<T>(*number);
    return std::nullopt;
}

// Reads one decimal option into value where it is given; otherwise leaves value as it
// is. Returns the problem where the text is no number in the option's range.
std::optional<UsageProblem> readDecimal(const QCommandLineParser& parser,
                                        const std::vector<QCommandLineOption>& options,
                                        Option option, double& value) {
    const std::size_t index = static_cast<std::size_t>(option);
    if (!parser.isSet(options[index])) {
        return std::nullopt;
    }
    const auto [min, max, openBelow] = *entryOf(option).decimalRange;
    const QString text = parser.value(options[index]);
    bool ok = false;
    const double number = QLocale::c().toDouble(text, &ok);
    // Spaces around the number are refused, as in a whole number.
    if (!ok || text.trimmed() != text || !std::isfinite(number) || number > max || number < min ||
        (openBelow && number == min)) {
        const QString range =
            openBelow ? QStringLiteral("above %1 and up to %2") : QStringLiteral("from %1 to %2");
        return UsageProblem{
            QStringLiteral("%1 must be a number %2, not '%3'")
                .arg(longName(option), range.arg(decimal(min), decimal(max)), text)};
    }
    value = number;
    return std::nullopt;
}

// --crs, --origin and --cell-size, which come together, checked through PROJ.
std::optional<UsageProblem> readPlace(const QCommandLineParser& parser,
                                      const std::vector<QCommandLineOption>& options,
                                      std::optional<MapPlace>& place) {
    const auto given = [&](Option option) {
        return parser.isSet(options[static_cast<std::size_t>(option)]);
    };
    const auto value = [&](Option option) {
        return parser.value(options[static_cast<std::size_t>(option)]);
    };
    if (!given(Option::Crs)) {
        for (const Option option : {Option::Origin, Option::CellSize}) {
            if (given(option)) {
                return UsageProblem{QStringLiteral("%1 places the map in a CRS: give --crs too")
                                        .arg(longName(option))};
            }
        }
        return std::nullopt;
    }
    if (!given(Option::Origin) || !given(Option::CellSize)) {
        return UsageProblem{QStringLiteral("--crs needs --origin and --cell-size")};
    }
    MapPlace read;
    read.crs = value(Option::Crs).toStdString();
    const QString origin = value(Option::Origin);
    const QStringList parts = origin.split(u',');
    bool xOk = false;
    bool yOk = false;
    if (parts.size() == 2) {
        read.originX = QLocale::c().toDouble(parts[0].trimmed(), &xOk);
        read.originY = QLocale::c().toDouble(parts[1].trimmed(), &yOk);
    }
    if (!xOk || !yOk || !std::isfinite(read.originX) || !std::isfinite(read.originY)) {
        return UsageProblem{
            QStringLiteral("--origin must be two finite numbers X,Y, not '%1'").arg(origin)};
    }
    const QString cellSize = value(Option::CellSize);
    bool ok = false;
    read.cellSize = QLocale::c().toDouble(cellSize, &ok);
    if (!ok || !std::isfinite(read.cellSize) || read.cellSize <= 0) {
        return UsageProblem{
            QStringLiteral("--cell-size must be a finite number above 0, not '%1'").arg(cellSize)};
    }
    auto projection = MapProjection::make(read);
    if (const auto* problem = std::get_if<PlaceProblem>(&projection)) {
        const Option option = problem->value == PlaceValue::Crs      ? Option::Crs
                              : problem->value == PlaceValue::Origin ? Option::Origin
                                                                     : Option::CellSize;
        return UsageProblem{QStringLiteral("%1: %2").arg(longName(option), problem->reason)};
    }
    place = std::move(read);
    return std::nullopt;
}

}  // namespace

const std::vector<OptionEntry>& optionTable() {
    static const std::vector<OptionEntry> table = makeOptionTable();
    return table;
}

QString helpText() {
    QString text = QStringLiteral("Usage: orvalis-cli [options]\n");
    const QString description = QStringLiteral(
        "Makes random island maps. Map k is the k-th map made from one random source seeded "
        "with the seed, the same island as the k-th click on \"地図作成\" in a window seeded "
        "the same way. For each map it writes");
    text += wrapped(description, 0, 0) + u'\n';
    text += "  DIR/island-<seed>-<kkkk>-color.<ext> and DIR/island-<seed>-<kkkk>-mono.<ext>,\n";
    text += wrapped(
                "and with --heights DIR/island-<seed>-<kkkk>-height.<ext> (kkkk: k with at "
                "least four digits). Each file is replaced only by a complete new one; a "
                "symlink at a file's name is replaced, never followed.",
                0, 0) +
            u'\n';
    text += QStringLiteral("\nOptions:\n");
    for (const OptionEntry& entry : optionTable()) {
        if (!entry.listed) {
            continue;
        }
        QStringList names;
        for (const QString& name : entry.names) {
            names += (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        }
        QString left = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!entry.valueName.isEmpty()) {
            left += QStringLiteral(" <%1>").arg(entry.valueName);
        }
        // Two spaces at least between the names and the description.
        left = left.leftJustified(DescriptionColumn - 2) + QStringLiteral("  ");
        text += left + wrapped(entry.description, DescriptionColumn, columnsOf(left)) + u'\n';
    }
    text += QStringLiteral("\nExamples:\n");
    for (const Example& example : Examples) {
        text += QStringLiteral("  %1\n      %2\n")
                    .arg(QLatin1String(example.command),
                         wrapped(QString::fromUtf8(example.result), 6, 6));
    }
    return text;
}

QString completionScript(const QString& templateText) {
    const auto alternatives = [](const OptionEntry& entry) {
        QStringList names;
        for (const QString& name : entry.names) {
            names += (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        }
        return names.join(QStringLiteral(" | "));
    };
    QString choices;
    QStringList folders;
    QStringList values;
    QStringList all;
    for (const OptionEntry& entry : optionTable()) {
        for (const QString& name : entry.names) {
            all += (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        }
        if (!entry.choices.isEmpty()) {
            choices += QStringLiteral(
                           "        %1)\n"
                           "            mapfile -t COMPREPLY < <(compgen -W '%2' -- "
                           "\"$current\")\n"
                           "            return\n"
                           "            ;;\n")
                           .arg(alternatives(entry), entry.choices.join(u' '));
        } else if (entry.folder) {
            folders += alternatives(entry);
        } else if (!entry.valueName.isEmpty()) {
            values += alternatives(entry);
        }
    }
    QString script = templateText;
    script.replace(QStringLiteral("@CHOICES@\n"), choices);
    script.replace(QStringLiteral("@FOLDERS@"), folders.join(QStringLiteral(" | ")));
    script.replace(QStringLiteral("@VALUES@"), values.join(QStringLiteral(" | ")));
    // The names in lines that fit the script's width, as a continued word list.
    // The list starts after "compgen -W '" in the template, at column 48.
    QString names;
    int column = 48;
    for (const QString& name : all) {
        if (names.isEmpty()) {
            // The first name follows the quote.
        } else if (column + 1 + name.size() > 90) {
            names += QStringLiteral("\n            ");
            column = 12;
        } else {
            names += u' ';
            ++column;
        }
        names += name;
        column += name.size();
    }
    script.replace(QStringLiteral("@OPTIONS@"), names);
    return script;
}

QString manPageInclude(const QString& templateText) {
    // In roff a hyphen is \- where it is the character itself, as in an option.
    const auto roff = [](const char* text) {
        return QString::fromUtf8(text)
            .replace(u'\\', QStringLiteral("\\e"))
            .replace(u'-', QStringLiteral("\\-"));
    };
    QString examples;
    for (const Example& example : Examples) {
        examples +=
            QStringLiteral(".TP\n.B %1\n%2\n").arg(roff(example.command), roff(example.result));
    }
    QString text = templateText;
    text.replace(QStringLiteral("@EXAMPLES@\n"), examples);
    return text;
}

std::vector<QCommandLineOption> declareOptions(QCommandLineParser& parser) {
    std::vector<QCommandLineOption> options;
    for (const OptionEntry& entry : optionTable()) {
        QCommandLineOption option(entry.names, entry.description, entry.valueName);
        if (!entry.listed) {
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        }
        parser.addOption(option);
        options.push_back(option);
    }
    return options;
}

ParseResult readArguments(QCommandLineParser& parser,
                          const std::vector<QCommandLineOption>& options,
                          const QStringList& arguments) {
    const auto given = [&](Option option) {
        return parser.isSet(options[static_cast<std::size_t>(option)]);
    };
    const auto value = [&](Option option) {
        return parser.value(options[static_cast<std::size_t>(option)]);
    };
    if (!parser.parse(arguments)) {
        return UsageProblem{parser.errorText()};
    }
    if (!parser.positionalArguments().isEmpty()) {
        return UsageProblem{
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0])};
    }
    std::vector<QCommandLineOption> valueOptions;
    for (const OptionEntry& entry : optionTable()) {
        if (!entry.valueName.isEmpty()) {
            valueOptions.push_back(options[static_cast<std::size_t>(entry.option)]);
        }
    }
    if (auto problem = givenMoreThanOnce(parser, valueOptions)) {
        return UsageProblem{std::move(*problem)};
    }

    Settings settings;
    settings.jobs = usableProcessors();
    if (given(Option::Seed)) {
        if (auto problem = readNumber(parser, options, Option::Seed, settings.seed)) {
            return *problem;
        }
    } else {
        settings.seed = clockSeed();
    }
    for (auto problem : {readNumber(parser, options, Option::Count, settings.count),
                         readNumber(parser, options, Option::First, settings.first),
                         readNumber(parser, options, Option::Size, settings.files.exportSize),
                         readNumber(parser, options, Option::Scale, settings.files.pictureScale),
                         readNumber(parser, options, Option::Jobs, settings.jobs),
                         readNumber(parser, options, Option::Tiles, settings.files.tiles)}) {
        if (problem) {
            return *problem;
        }
    }
    if (given(Option::Format)) {
        const QString text = value(Option::Format);
        const PictureFormatRow* row = rowNamed(PictureFormats, text.toStdString());
        if (row == nullptr) {
            return UsageProblem{QStringLiteral("--format must be %1, not '%2'")
                                    .arg(listed(entryOf(Option::Format).choices), text)};
        }
        settings.files.format = row->format;
    }
    if (given(Option::Heights)) {
        const QString text = value(Option::Heights);
        const HeightFormatRow* row = rowNamed(HeightFormats, text.toStdString());
        if (row != nullptr) {
            settings.files.heights = row->format;
        }
        if (!settings.files.heights) {
            return UsageProblem{QStringLiteral("--heights must be %1, not '%2'")
                                    .arg(listed(entryOf(Option::Heights).choices), text)};
        }
    }
    for (auto problem :
         {readDecimal(parser, options, Option::RiverWidth, settings.files.riverWidth),
          readDecimal(parser, options, Option::HeightScale, settings.files.heightScale)}) {
        if (problem) {
            return *problem;
        }
    }
    if (given(Option::NormalConvention)) {
        const QString text = value(Option::NormalConvention);
        const auto found = std::find_if(
            std::begin(ConventionNames), std::end(ConventionNames),
            [&](const ConventionName& names) { return text == QLatin1String(names.name); });
        if (found == std::end(ConventionNames)) {
            return UsageProblem{QStringLiteral("--normal-convention must be %1, not '%2'")
                                    .arg(listed(entryOf(Option::NormalConvention).choices), text)};
        }
        settings.files.normalConvention = found->convention;
    }
    // Before anything is written: tiles that would not share their edges.
    if (QString refusal = tilingRefusal(settings.files.exportSize, settings.files.tiles);
        !refusal.isEmpty()) {
        return UsageProblem{std::move(refusal)};
    }
    if (given(Option::Background)) {
        const QString text = value(Option::Background);
        const auto background = backgroundColor(text);
        if (!background) {
            return UsageProblem{
                QStringLiteral("--background must be six hex digits RRGGBB, not '%1'").arg(text)};
        }
        settings.files.background = *background;
    }
    // The folder's bytes exactly as given, whatever they are.
    if (given(Option::Out)) {
        settings.out = nameBytes(value(Option::Out));
        if (settings.out.isEmpty()) {
            return UsageProblem{QStringLiteral("--out must name a folder")};
        }
    }
    settings.files.masks = given(Option::Masks);
    settings.files.splat = given(Option::Splat);
    settings.files.normals = given(Option::Normals);
    settings.files.json = given(Option::Json);
    settings.files.geojson = given(Option::Geojson);
    settings.files.gpkg = given(Option::Gpkg);
    settings.files.contours = given(Option::Contours);
    if (settings.files.contours && !settings.files.geojson && !settings.files.gpkg) {
        return UsageProblem{QStringLiteral(
            "--contours goes into the GeoJSON or GeoPackage file: give --geojson or --gpkg too")};
    }
    if (auto problem = readPlace(parser, options, settings.files.place)) {
        return *problem;
    }
    settings.quiet = given(Option::Quiet);
    // Only once every other argument is good, so that a stray or bad one beside them
    // is refused as it is anywhere else.
    if (given(Option::Help) || given(Option::HelpAll)) {
        return PrintText{helpText()};
    }
    if (given(Option::Version)) {
        return PrintText{QStringLiteral("orvalis-cli %1\n").arg(ORVALIS_VERSION)};
    }
    return settings;
}

ParseResult parseArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    const std::vector<QCommandLineOption> options = declareOptions(parser);
    return readArguments(parser, options, arguments);
}

void printError(const QString& message) {
    printErrorLine("orvalis-cli", message);
}

void printUsageError(const QString& message) {
    printError(message);
    std::fputs("Try 'orvalis-cli --help'.\n", stderr);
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

}  // namespace orvalis
