#include "geo/geotiff.h"

#include <cpl_string.h>
#include <gdal_priv.h>

#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <utility>

#include "geo/gdal_support.h"
#include "map/island_map.h"

namespace orvalis {

QByteArray encodeGeoTiff(const HeightRaster& heights, const MapProjection& projection) {
    const QuietGdal quiet;
    GDALDriver& driver = gdalDriver("GTiff", "GeoTIFF");
    const MemoryFile file("tif");
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", "256");
    options.SetNameValue("BLOCKYSIZE", "256");
    options.SetNameValue("COMPRESS", "DEFLATE");
    options.SetNameValue("PREDICTOR", "3");
    {
        GDALDatasetUniquePtr dataset(driver.Create(file.path(), heights.size, heights.size, 1,
                                                    GDT_Float32, options.List()));
        if (!dataset) {
            throw std::runtime_error(CPLGetLastErrorMsg());
        }
        // Samples apart, in the CRS's units; the west edge of a pixel lies half of that
        // before its sample, and the first cell's centre half a cell inside the origin.
        const MapPlace& place = projection.place();
        const double spacing = place.cellSize * (MapSize - 1) / (heights.exportSize - 1);
        const double firstEdgeX = 0.5 + (heights.firstColumn - 0.5) * (MapSize - 1) /
                                            static_cast<double>(heights.exportSize - 1);
        const double firstEdgeY = 0.5 + (heights.firstRow - 0.5) * (MapSize - 1) /
                                            static_cast<double>(heights.exportSize - 1);
        std::array<double, 6> transform{
            place.originX + firstEdgeX * place.cellSize, spacing, 0,
            place.originY - firstEdgeY * place.cellSize, 0,       -spacing};
        GDALRasterBand* band = dataset->GetRasterBand(1);
        band->SetDescription("height");
        if (dataset->SetGeoTransform(transform.data()) != CE_None ||
            dataset->SetSpatialRef(&projection.crs()) != CE_None ||
            band->RasterIO(GF_Write, 0, 0, heights.size, heights.size,
                           const_cast<float*>(heights.samples.data()), heights.size, heights.size,
                           GDT_Float32, 0, 0, nullptr) != CE_None) {
            throw std::runtime_error(CPLGetLastErrorMsg());
        }
        closeDataset(std::move(dataset));
    }
    return file.bytes();
}

}  // namespace orvalis
