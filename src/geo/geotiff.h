#pragma once

#include <QByteArray>

#include <span>

#include "geo/map_projection.h"

namespace orvalis {

// A square of exported heights, or a tile of one, as the export lays it out: the
// export's size, and the first sample's column and row in the whole export.
struct HeightRaster {
    std::span<const float> samples;  // row by row from the north, each row from the west
    int size = 0;                    // samples a side of this square
    int exportSize = 0;              // samples a side of the whole export
    int firstColumn = 0;
    int firstRow = 0;
};

// The heights as a float32 GeoTIFF with its CRS and geotransform: one band of the exact
// samples, in tiles of 256 x 256, deflated with the floating-point predictor.
//
// Sample i of the export lies on grid position i * 319 / (exportSize - 1), that is on
// the centre of cell i at the grid's size, and each pixel is the area around its sample,
// so at the grid's size the raster's north-west corner is the place's origin and its
// pixels are cells.
QByteArray encodeGeoTiff(const HeightRaster& heights, const MapProjection& projection);

}  // namespace orvalis
