#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "output/image_file.h"
#include "platform/color.h"

class QCommandLineParser;

namespace orvalis {

constexpr int UsageError = 2;
constexpr int WriteError = 1;

// Each height format's --heights value and its files' extension.
struct HeightFormatName {
    HeightFormat format;
    const char* name;
    const char* extension;
};
inline constexpr HeightFormatName HeightFormatNames[] = {
    {HeightFormat::Pfm, "pfm", "pfm"},
    {HeightFormat::Png16, "png16", "png"},
    {HeightFormat::R16, "r16", "r16"},
    {HeightFormat::Exr, "exr", "exr"},
};

// In the order of the enumeration, so that a format's entry is at its value.
static_assert([] {
    for (std::size_t i = 0; i < std::size(HeightFormatNames); ++i) {
        if (static_cast<std::size_t>(HeightFormatNames[i].format) != i) {
            return false;
        }
    }
    return std::size(HeightFormatNames) == static_cast<std::size_t>(HeightFormat::Exr) + 1;
}());

const HeightFormatName& namesOf(HeightFormat format);

// The processors this process may run on, which a container or taskset may hold to
// fewer than the machine has; the default of --jobs.
int usableProcessors();

// What one run of the tool makes and writes.
struct Settings {
    std::uint32_t seed = 0;
    // Maps first to first + count - 1 are written; the maps before them are made, so
    // that map k is always the k-th map of the seed's random sequence.
    int first = 1;
    int count = 1;
    // The output folder, exactly as the bytes of its argument.
    QByteArray out;
    ImageFormat format = ImageFormat::Bmp;
    std::optional<HeightFormat> heights;
    Color background = colors::White;
    // Worker threads; at least 1 once the arguments are read.
    int jobs = 1;
    // Side of the heightmaps and masks; the grid's own size unless --size is given.
    int exportSize = 320;
    // Pictures are enlarged this many times, with nearest-neighbour pixels.
    int pictureScale = 1;
    bool masks = false;
    bool json = false;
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
