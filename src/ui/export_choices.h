#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "map/island_map.h"
#include "output/map_files.h"
#include "platform/color.h"

namespace orvalis {

// What the export dialog asks for: a folder, and which files of the map go there and
// how, as the tool's options say it.
struct ExportChoices {
    QString folder;
    ExportOptions files;
};

// A colour as the tool's --background takes it, six hex digits RRGGBB, and back;
// nothing where the text is not six hex digits.
QString colorHex(Color color);
std::optional<Color> colorFromHex(const QString& hex);

// The pictures' format by the tool's --format name, bmp, png or svg, and back; a name
// that is none of them leaves the options as they are.
QString pictureFormatName(const ExportOptions& files);
void setPictureFormat(ExportOptions& files, const QString& name);

// The choices last used, from the user's settings; the tool's defaults where there are
// none or where a stored value is out of range, and the user's pictures folder.
ExportChoices loadExportChoices();
void saveExportChoices(const ExportChoices& choices);

// The orvalis-cli command that writes map k of the seed as exportMap() does, the same
// names and bytes, as one line for a POSIX shell. Only the options that differ from the
// tool's defaults are given; the folder is quoted where it needs to be.
QString commandLine(std::uint32_t seed, int k, const ExportChoices& choices);

// Writes the files of map k of the seed, whose finished grids are `island`, into the
// chosen folder, creating it where it is missing: the same names and bytes as
// orvalis-cli --seed <seed> --first <k> --count 1 with the same options. Every file is
// written in full before any is put under its name, so a failure that leaves one file
// unwritten leaves none of them. Returns an empty string on success, with the number of
// files written in `written` where it is given, otherwise one line that names the file
// or folder and the system's reason, as the tool reports it.
QString exportMap(std::uint32_t seed, int k, const IslandMap& island, const ExportChoices& choices,
                  int* written = nullptr);

}  // namespace orvalis
