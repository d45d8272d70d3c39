#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "map/island_map.h"
#include "output/image_file.h"
#include "platform/color.h"

namespace orvalis {

// What the export dialog asks for: the tool's options for the files of one map. Each
// default is the tool's own, but for the folder, which the tool takes as the current one.
struct ExportOptions {
    QString folder;
    ImageFormat format = ImageFormat::Bmp;
    std::optional<HeightFormat> heights;
    // Side of the heightmap and the masks.
    int size = MapSize;
    // How many times the pictures are enlarged.
    int scale = 1;
    bool masks = false;
    bool json = false;
    // The monochrome map's sea and border.
    Color background = colors::White;

    bool operator==(const ExportOptions&) const = default;
};

// A colour as the tool's --background takes it, six hex digits RRGGBB, and back;
// nothing where the text is not six hex digits.
QString colorHex(Color color);
std::optional<Color> colorFromHex(const QString& hex);

// The options last used, from the user's settings; the defaults where there are none
// or where a stored value is out of range. The folder defaults to the user's pictures.
ExportOptions loadExportOptions();
void saveExportOptions(const ExportOptions& options);

// The orvalis-cli command that writes map k of the seed with these options, the same
// names and bytes as exportMap(), as one line for a POSIX shell. Only the options that
// differ from the tool's defaults are given; the folder is quoted where it needs to be.
QString commandLine(std::uint32_t seed, int k, const ExportOptions& options);

// Writes the files of map k of the seed, whose finished grids are `island`, into the
// options' folder, creating it where it is missing: the same names and bytes as
// orvalis-cli --seed <seed> --first <k> --count 1 with the same options. Every file is
// written in full before any is put under its name, so a failure leaves none of them.
// Returns an empty string on success, otherwise one line that names the file or folder
// and the system's reason.
QString exportMap(std::uint32_t seed, int k, const IslandMap& island, const ExportOptions& options);

}  // namespace orvalis
