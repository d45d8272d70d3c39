#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "map/island_map.h"
#include "output/formats.h"
#include "output/height_export.h"
#include "output/image_file.h"
#include "output/terrain_materials.h"
#include "platform/color.h"
#include "platform/surface.h"
#include "vector/map_place.h"

namespace orvalis {

// Which files of a map are written and how: the same for the tool, the window and any
// other front end, so that each writes the same bytes under the same names.
struct ExportOptions {
    PictureFormat format = PictureFormat::Bmp;
    // The heightmap's format; no heightmap without one.
    std::optional<HeightFormat> heights;
    // Side of the heightmaps and masks; the grid's own size unless asked otherwise.
    int exportSize = MapSize;
    // Pictures are enlarged this many times, with nearest-neighbour pixels.
    int pictureScale = 1;
    bool masks = false;
    // Above the grid's size, the width of the river mask's discs, in grid cells.
    double riverWidth = 1;
    bool splat = false;
    bool normals = false;
    // World units per map unit of height, for the normals and the sidecar.
    double heightScale = 1;
    NormalConvention normalConvention = NormalConvention::OpenGl;
    // The terrain files are cut into tiles x tiles; 1 writes them whole.
    int tiles = 1;
    bool json = false;
    // A GeoJSON file of the map's features, with the colour bands' contours if asked.
    bool geojson = false;
    bool contours = false;
    // A GeoPackage of the same features, with the contours where they are asked for.
    bool gpkg = false;
    // Where the map lies in the world. With it the GeoJSON is in WGS 84 and the
    // GeoTIFF and GeoPackage in its CRS; without it all three are in the plane.
    std::optional<MapPlace> place{};
    // The monochrome map's sea and border, painted before the files are encoded.
    Color background = colors::White;
};

// One file of a map: its name in the output folder and its bytes.
struct OutputFile {
    QString name;
    QByteArray bytes;
};

// A file of a map whose bytes could not be made: its name in the folder, and the
// reason, "not enough memory" where memory ran out.
class MapFileError : public std::exception {
public:
    MapFileError(QString fileName, const std::exception& error);
    const char* what() const noexcept override;

    QString name;
    QString reason;
    // Whether memory ran out, rather than the encoder refusing the map.
    bool outOfMemory = false;
};

// The files of map k of the seed that the options ask for, named and encoded, in the
// order in which they are written. Depends on nothing but its arguments, so any thread
// may call it. Throws MapFileError where a file cannot be made, never handing on a
// part of one. stopRequested, where given, is asked between the stages of the files
// (resampling, each encoding); once it answers true no more is made and the result
// is empty.
std::vector<OutputFile> encodeMapFiles(const ExportOptions& options, std::uint32_t seed, int k,
                                       const IslandMap& map, const Surface& colorPicture,
                                       const Surface& monoPicture,
                                       const std::function<bool()>& stopRequested = {});

class OutputFolder;

// Writes the files of one map into the folder so that they take their names together:
// each is written in full under no name first, then all are put under their names at
// once, or, where one cannot be, none is and every name keeps what it held; then the
// folder is synced. Returns an empty string on success, otherwise one line that names
// the file and the system's reason.
[[nodiscard]] QString writeMapFiles(const OutputFolder& folder,
                                    const std::vector<OutputFile>& files);

}  // namespace orvalis
