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

// The tool's short names of the settings of the map's files.
struct ShortName {
    const char* setting;
    const char* name;
};
constexpr ShortName ShortNames[] = {{"format", "f"}};

// A setting of the map's files as an option: its names, and what the help text, the
// man page and the completion show of it.
OptionEntry settingOption(const ExportSetting& setting) {
    OptionEntry entry{.option = Option::File,
                      .names = {setting.name},
                      .valueName = setting.valueName,
                      .description = setting.description,
                      .range = setting.range,
                      .decimalRange = setting.decimalRange,
                      .choices = setting.choices,
                      .setting = &setting};
    for (const ShortName& name : ShortNames) {
        if (setting.name == QLatin1String(name.setting)) {
            entry.names.prepend(QLatin1String(name.name));
        }
    }
    return entry;
}

std::vector<OptionEntry> makeOptionTable() {
    const Settings defaults;
    const auto range = [](WholeRange r) {
        return QStringLiteral("%1 to %2").arg(r.min).arg(r.max);
    };
    std::vector<OptionEntry> table = {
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
    };
    // The settings of the map's files after the run's own, then the threads and the
    // rest.
    for (const ExportSetting& setting : exportSettings()) {
        table.push_back(settingOption(setting));
    }
    table.insert(
        table.end(),
        {
            // The map's place in the world, which the GeoJSON, GeoTIFF and GeoPackage
            // files take; read together, through PROJ.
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
            {.option = Option::Jobs,
             .names = {"j", "jobs"},
             .valueName = "N",
             .description = QStringLiteral("Threads that make and write the maps, %1. Default: the "
                                           "processors this process may use.")
                                .arg(range(JobsRange)),
             .range = JobsRange},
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
        });
    return table;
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

// The entry of an option of the run's own, and its index in the table.
std::size_t indexOf(Option option) {
    const std::vector<OptionEntry>& table = optionTable();
    const auto found = std::find_if(table.begin(), table.end(), [&](const OptionEntry& entry) {
        return entry.option == option;
    });
    return static_cast<std::size_t>(found - table.begin());
}

QString longName(const OptionEntry& entry) {
    return QStringLiteral("--") + entry.names.constLast();
}

// Reads one whole-number option of the run's own into value where it is given;
// otherwise leaves value as it is. Returns the problem where the text is no whole
// number in the option's range.
template <typename T>
std::optional<UsageProblem> readNumber(const QCommandLineParser& parser,
                                       const std::vector<QCommandLineOption>& options,
                                       Option option, T& value) {
    const std::size_t index = indexOf(option);
    if (!parser.isSet(options[index])) {
        return std::nullopt;
    }
    const OptionEntry& entry = optionTable()[index];
    const WholeRange range = *entry.range;
    const QString text = parser.value(options[index]);
    const auto number = wholeNumber(text.toStdString(), range.min, range.max);
    if (!number) {
        return UsageProblem{QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'")
                                .arg(longName(entry))
                                .arg(range.min)
                                .arg(range.max)
                                .arg(text)};
    }
    value = static_cast<T>(*number);
    return std::nullopt;
}

// --crs, --origin and --cell-size, which come together, checked through PROJ.
std::optional<UsageProblem> readPlace(const QCommandLineParser& parser,
                                      const std::vector<QCommandLineOption>& options,
                                      std::optional<MapPlace>& place) {
    const auto given = [&](Option option) { return parser.isSet(options[indexOf(option)]); };
    const auto value = [&](Option option) { return parser.value(options[indexOf(option)]); };
    if (!given(Option::Crs)) {
        for (const Option option : {Option::Origin, Option::CellSize}) {
            if (given(option)) {
                return UsageProblem{QStringLiteral("%1 places the map in a CRS: give --crs too")
                                        .arg(longName(optionTable()[indexOf(option)]))};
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
    // Without spaces around it, as every other number.
    if (!ok || cellSize.trimmed() != cellSize || !std::isfinite(read.cellSize) ||
        read.cellSize <= 0) {
        return UsageProblem{
            QStringLiteral("--cell-size must be a finite number above 0, not '%1'").arg(cellSize)};
    }
    auto projection = MapProjection::make(read);
    if (const auto* problem = std::get_if<PlaceProblem>(&projection)) {
        const Option option = problem->value == PlaceValue::Crs      ? Option::Crs
                              : problem->value == PlaceValue::Origin ? Option::Origin
                                                                     : Option::CellSize;
        return UsageProblem{QStringLiteral("%1: %2").arg(longName(optionTable()[indexOf(option)]),
                                                         problem->reason)};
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
    const std::vector<OptionEntry>& table = optionTable();
    const auto given = [&](Option option) { return parser.isSet(options[indexOf(option)]); };
    const auto value = [&](Option option) { return parser.value(options[indexOf(option)]); };
    if (!parser.parse(arguments)) {
        return UsageProblem{parser.errorText()};
    }
    if (!parser.positionalArguments().isEmpty()) {
        return UsageProblem{
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0])};
    }
    std::vector<QCommandLineOption> valueOptions;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].valueName.isEmpty()) {
            valueOptions.push_back(options[i]);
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
                         readNumber(parser, options, Option::Jobs, settings.jobs)}) {
        if (problem) {
            return *problem;
        }
    }
    // The settings of the map's files, each as its table row reads it; a flag is on
    // where it is given.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ExportSetting* setting = table[i].setting;
        if (setting == nullptr || !parser.isSet(options[i])) {
            continue;
        }
        const QString text =
            setting->kind == SettingKind::Flag ? QStringLiteral("true") : parser.value(options[i]);
        if (auto problem = readSetting(*setting, settings.files, text, longName(table[i]))) {
            return UsageProblem{std::move(*problem)};
        }
    }
    // Before anything is written: tiles that would not share their edges, and a
    // setting that goes into a file not asked for.
    if (QString refusal = tilingRefusal(settings.files.exportSize, settings.files.tiles);
        !refusal.isEmpty()) {
        return UsageProblem{std::move(refusal)};
    }
    if (const auto alone = settingAlone(settings.files)) {
        const QString needed =
            QStringLiteral("--") + alone->setting->takenBy.join(QStringLiteral(" or --"));
        return UsageProblem{QStringLiteral("--%1 %2: give %3 too")
                                .arg(alone->setting->name, alone->setting->refusedAlone, needed)};
    }
    // The folder's bytes exactly as given, whatever they are.
    if (given(Option::Out)) {
        settings.out = nameBytes(value(Option::Out));
        if (settings.out.isEmpty()) {
            return UsageProblem{QStringLiteral("--out must name a folder")};
        }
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
