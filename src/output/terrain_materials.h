#pragma once

#include <QByteArray>

#include "output/height_export.h"
#include "terrain/terrain_layers.h"

namespace orvalis {

// The terrain layers as PNG files.

// An RGBA 8-bit PNG of a splat file.
QByteArray encodeSplat(const SplatSamples& splat);

// An RGB 8-bit PNG of a normal map.
QByteArray encodeNormals(const NormalSamples& normals);

}  // namespace orvalis
