#include "geo/geopackage.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "geo/gdal_support.h"
#include "render/color_bands.h"
#include "vector/level_rings.h"
#include "vector/river_lines.h"

namespace orvalis {

namespace {

[[noreturn]] void failed() {
    throw std::runtime_error(CPLGetLastErrorMsg());
}

class LayerWriter {
public:
    LayerWriter(GDALDataset& dataset, const char* name, OGRwkbGeometryType type,
                const MapProjection& projection,
                std::initializer_list<std::pair<const char*, OGRFieldType>> fields)
        : place_(projection.place()) {
        // The layer takes a copy of the CRS; GDAL 3.6 asks for it without const.
        layer_ = dataset.CreateLayer(name, const_cast<OGRSpatialReference*>(&projection.crs()),
                                     type, nullptr);
        if (layer_ == nullptr) {
            failed();
        }
        OGRFieldDefn kind("kind", OFTString);
        if (layer_->CreateField(&kind) != OGRERR_NONE) {
            failed();
        }
        for (const auto& [field, fieldType] : fields) {
            OGRFieldDefn definition(field, fieldType);
            if (layer_->CreateField(&definition) != OGRERR_NONE) {
                failed();
            }
        }
    }

    // The points in the CRS, in the order given.
    template <typename Line>
    void setPoints(Line& line, const std::vector<PlanePoint>& points) const {
        line.setNumPoints(static_cast<int>(points.size()), FALSE);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const PlanePoint inCrs = place_.inCrs(points[i]);
            line.setPoint(static_cast<int>(i), inCrs.x, inCrs.y);
        }
    }

    // A ring in the CRS, whose y runs north where the plane's runs south: wound the
    // other way round, so that what it encloses stays on its left.
    template <typename Line>
    void setRing(Line& line, const Ring& ring) const {
        setPoints(line, Ring(ring.rbegin(), ring.rend()));
    }

    std::unique_ptr<OGRFeature> feature(const char* kind) const {
        auto made = std::make_unique<OGRFeature>(layer_->GetLayerDefn());
        made->SetField("kind", kind);
        return made;
    }

    void add(std::unique_ptr<OGRFeature> feature, std::unique_ptr<OGRGeometry> geometry) const {
        feature->SetGeometryDirectly(geometry.release());
        if (layer_->CreateFeature(feature.get()) != OGRERR_NONE) {
            failed();
        }
    }

private:
    OGRLayer* layer_ = nullptr;
    const MapPlace& place_;
};

}  // namespace

QByteArray encodeGeoPackage(const IslandMap& map, bool contours, const MapProjection& projection) {
    const QuietGdal quiet;
    GDALDriver& driver = gdalDriver("GPKG", "GeoPackage");
    const MemoryFile file("gpkg");
    // The file records when its tables last changed. A fixed time, rather than the
    // clock's, gives the same bytes for the same map, as every other file of a map.
    const ThreadConfigOption fixedTime("OGR_CURRENT_DATE", "2000-01-01T00:00:00.000Z");
    {
        GDALDatasetUniquePtr dataset(driver.Create(file.path(), 0, 0, 0, GDT_Unknown, nullptr));
        if (!dataset) {
            failed();
        }
        // One transaction for all the features, rather than one each.
        if (dataset->StartTransaction() != OGRERR_NONE) {
            failed();
        }

        const LayerWriter land(*dataset, "land", wkbMultiPolygon, projection,
                               {{"height", OFTReal}});
        auto landShape = std::make_unique<OGRMultiPolygon>();
        for (const RegionPolygon& region :
             regionPolygons(levelRings(map.HeightMap, 0.0f, CrossingPlace::Interpolated))) {
            OGRPolygon polygon;
            auto outer = std::make_unique<OGRLinearRing>();
            land.setRing(*outer, region.outer);
            polygon.addRingDirectly(outer.release());
            for (const Ring& hole : region.holes) {
                auto ring = std::make_unique<OGRLinearRing>();
                land.setRing(*ring, hole);
                polygon.addRingDirectly(ring.release());
            }
            landShape->addGeometry(&polygon);
        }
        auto landFeature = land.feature("land");
        landFeature->SetField("height", 0.0);
        land.add(std::move(landFeature), std::move(landShape));

        if (contours) {
            const LayerWriter layer(*dataset, "contours", wkbMultiLineString, projection,
                                    {{"height", OFTReal}});
            for (const ColorBand& band : ColorBands) {
                auto lines = std::make_unique<OGRMultiLineString>();
                for (const Ring& ring :
                     levelRings(map.HeightMap, band.floor, CrossingPlace::Interpolated)) {
                    OGRLineString line;
                    layer.setRing(line, ring);
                    lines->addGeometry(&line);
                }
                auto contour = layer.feature("contour");
                contour->SetField("height", static_cast<double>(band.floor));
                layer.add(std::move(contour), std::move(lines));
            }
        }

        const LayerWriter rivers(*dataset, "rivers", wkbLineString, projection,
                                 {{"cells", OFTInteger}, {"length", OFTReal}});
        for (const RiverLine& river : riverLines(map.RiverMap)) {
            std::vector<PlanePoint> points;
            for (const GridCell& cell : river.cells) {
                points.push_back({cell.x + 0.5, cell.y + 0.5});
            }
            auto line = std::make_unique<OGRLineString>();
            rivers.setPoints(*line, points);
            auto feature = rivers.feature("river");
            feature->SetField("cells", static_cast<int>(river.cells.size()));
            feature->SetField("length", riverLength(river));
            rivers.add(std::move(feature), std::move(line));
        }

        const LayerWriter peaks(*dataset, "peaks", wkbPoint, projection, {{"height", OFTReal}});
        for (int y = 0; y < MapSize; ++y) {
            for (int x = 0; x < MapSize; ++x) {
                if (map.PeakMap(x, y)) {
                    const PlanePoint inCrs = projection.place().inCrs({x + 0.5, y + 0.5});
                    auto feature = peaks.feature("peak");
                    feature->SetField("height", static_cast<double>(map.HeightMap(x, y)));
                    peaks.add(std::move(feature), std::make_unique<OGRPoint>(inCrs.x, inCrs.y));
                }
            }
        }

        if (dataset->CommitTransaction() != OGRERR_NONE) {
            failed();
        }
        closeDataset(std::move(dataset));
    }
    return file.bytes();
}

}  // namespace orvalis
