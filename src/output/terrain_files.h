#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

#include "map/island_map.h"
#include "output/map_files.h"

namespace orvalis {

// A map's files at export size, for an engine's terrain: the heightmap, masks, splat
// and normal maps, whole or in tiles, in the order in which they are written.
struct TerrainFiles {
    std::vector<OutputFile> files;
    // The names of the files written whole, by kind, for the sidecar's "files".
    QJsonObject names;
    // The sidecar's fields about them: the heights written, the height scale, the
    // splat channels and the tiles with their files.
    QJsonObject fields;
};

// The name of one of the map's files from its kind and extension.
using FileNamer = std::function<QString(const char* kind, const char* extension)>;
// Makes the bytes of the file of that name with encode, as the map's other files are
// made: where the run is to stop or the file cannot be made, it throws.
using FileMaker =
    std::function<QByteArray(const QString& name, const std::function<QByteArray()>& encode)>;

// The terrain files that the options ask for. Every file is worked out from one set
// of heights resampled to the export size, so that all of them follow the same shore.
// stopRequested, where given, is asked inside the slowest encoding, EXR's, as well.
TerrainFiles encodeTerrainFiles(const ExportOptions& options, const IslandMap& map,
                                const FileNamer& nameOf, const FileMaker& make,
                                const std::function<bool()>& stopRequested = {});

// The bytes a map in flight holds per export sample, at most, while its terrain
// files are made: the samples worked out and the files' bytes.
double terrainBytesPerSample(const ExportOptions& options);

}  // namespace orvalis
