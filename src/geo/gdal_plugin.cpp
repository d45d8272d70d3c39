// The GDAL plug-in's entry: the map's place and the GIS files of the GDAL build, for a
// program that loads them only when a run asks for them.

#include "geo/gdal_plugin.h"

#include <utility>
#include <variant>

#include "geo/geopackage.h"

namespace orvalis {

namespace {

const MapProjection& projection(const void* made) {
    return *static_cast<const MapProjection*>(made);
}

void* make(const std::optional<MapPlace>& place, PlaceProblem& problem) {
    auto made = MapProjection::make(place);
    if (auto* refused = std::get_if<PlaceProblem>(&made)) {
        problem = std::move(*refused);
        return nullptr;
    }
    return new MapProjection(std::move(std::get<MapProjection>(made)));
}

constexpr GdalPlugin Plugin{
    make,
    [](void* made) { delete static_cast<MapProjection*>(made); },
    [](const void* made) { return projection(made).local(); },
    [](const void* made) -> const MapPlace& { return projection(made).place(); },
    [](const void* made, std::span<PlanePoint> points) { projection(made).toLonLat(points); },
    [](const HeightRaster& heights, const void* made) {
        return encodeGeoTiff(heights, projection(made));
    },
    [](const IslandMap& map, bool contours, const void* made) {
        return encodeGeoPackage(map, contours, projection(made));
    },
};

}  // namespace

}  // namespace orvalis

extern "C" __attribute__((visibility("default"))) const orvalis::GdalPlugin* orvalis_gdal_plugin() {
    return &orvalis::Plugin;
}
