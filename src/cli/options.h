#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "output/map_files.h"

class QCommandLineParser;

namespace orvalis {

constexpr int UsageError = 2;
constexpr int WriteError = 1;

// What one run of the tool makes and writes.
struct Settings {
    std::uint32_t seed = 0;
    // Maps first to first + count - 1 are written; the maps before them are made, so
    // that map k is always the k-th map of the seed's random sequence.
    int first = 1;
    int count = 1;
    // The output folder, exactly as the bytes of its argument.
    QByteArray out;
    // Which files of each map are written, and how.
    ExportOptions files;
    // Worker threads; at least 1 once the arguments are read.
    int jobs = 1;
    bool quiet = false;
};

// Prints "orvalis-cli: <message>" as one line on stderr, control characters escaped.
void printError(const QString& message);

// Flushes stdout. Where that fails (a full disk, a closed pipe) prints one line on
// stderr and returns false: what the tool prints, the clock's seed above all, is its
// only record of how to make the maps again.
bool flushOutput();

// The arguments of main(), every byte kept (see nameFromBytes), the program first.
QStringList argumentsFrom(int argc, const char* const* argv);

// Reads and checks every argument before anything is written. Returns the settings,
// or prints an error line and a hint to --help and returns nothing; --help and
// --version print and exit.
std::optional<Settings> parseArguments(QCommandLineParser& parser, const QStringList& arguments);

}  // namespace orvalis
