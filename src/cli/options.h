#pragma once

#include <QByteArray>
#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "output/map_files.h"
#include "platform/limits.h"

class QCommandLineParser;

namespace orvalis {

constexpr int UsageError = 2;
constexpr int WriteError = 1;

// What one run of the tool makes and writes. The defaults here are the tool's defaults.
struct Settings {
    std::uint32_t seed = 0;
    // Maps first to first + count - 1 are written; the maps before them are made, so
    // that map k is always the k-th map of the seed's random sequence.
    int first = 1;
    int count = 1;
    // The output folder, exactly as the bytes of its argument.
    QByteArray out = QByteArrayLiteral(".");
    // Which files of each map are written, and how.
    ExportOptions files;
    // Worker threads; at least 1 once the arguments are read.
    int jobs = 1;
    bool quiet = false;
};

// The options of the tool, in the order of the help text; --help-all, which Qt's
// parsers expect and which is taken as --help, comes last and is not listed.
enum class Option {
    Seed,
    Count,
    First,
    Out,
    Format,
    Heights,
    Size,
    Scale,
    Background,
    Jobs,
    Masks,
    RiverWidth,
    Splat,
    Normals,
    HeightScale,
    NormalConvention,
    Tiles,
    Json,
    Geojson,
    Contours,
    Gpkg,
    Crs,
    Origin,
    CellSize,
    Quiet,
    Help,
    Version,
    HelpAll,
};

// One option as the help text, the man page and the completion show it and as the
// arguments are read: every limit and default of the tool stands once, here and in
// Settings.
struct OptionEntry {
    Option option;
    // The short name first, where there is one.
    QStringList names{};
    // The value's name in the help text; empty for a flag.
    QString valueName{};
    // What the option does, with its limits and its default.
    QString description{};
    // The limits of a whole number.
    std::optional<WholeRange> range{};
    // The limits of a decimal number.
    std::optional<DecimalRange> decimalRange{};
    // The values a completion offers after the option: the only values it takes, or
    // none where any text goes.
    QStringList choices{};
    // Whether a completion offers folders after it.
    bool folder = false;
    bool listed = true;
};

// Every option, in the order of the Option enumeration.
const std::vector<OptionEntry>& optionTable();

// The whole --help text: usage, description, options and examples, every line at most
// 79 columns wide.
QString helpText();

// The completion script: the template with @CHOICES@, @FOLDERS@, @VALUES@ and @OPTIONS@
// replaced by the options of the table.
QString completionScript(const QString& templateText);

// The man page's include file: the template with @EXAMPLES@ replaced by the examples
// of --help, as roff.
QString manPageInclude(const QString& templateText);

// Where --help or --version ends a run: the text to print on stdout.
struct PrintText {
    QString text;
};
// Where the arguments are wrong: the message, for one line on stderr.
struct UsageProblem {
    QString message;
};
using ParseResult = std::variant<Settings, PrintText, UsageProblem>;

// The options declared on the parser, one for each entry of optionTable().
std::vector<QCommandLineOption> declareOptions(QCommandLineParser& parser);

// Reads and checks every argument before anything is written.
[[nodiscard]] ParseResult readArguments(QCommandLineParser& parser,
                                        const std::vector<QCommandLineOption>& options,
                                        const QStringList& arguments);

// Both steps on a parser of its own.
[[nodiscard]] ParseResult parseArguments(const QStringList& arguments);

// Prints "orvalis-cli: <message>" as one line on stderr, control characters escaped.
void printError(const QString& message);

// Prints a usage problem and the hint to --help.
void printUsageError(const QString& message);

// Flushes stdout. Where that fails (a full disk, a closed pipe) prints one line on
// stderr and returns false: what the tool prints, the clock's seed above all, is its
// only record of how to make the maps again.
[[nodiscard]] bool flushOutput();

}  // namespace orvalis
