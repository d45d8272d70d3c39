// The map's place and the GIS files in a build without GDAL: a place is refused at
// once, naming the reason, and a GeoTIFF or GeoPackage cannot be made. Every other
// file of a map is the same as in a build with GDAL.

#include <stdexcept>

#include "geo/geopackage.h"
#include "geo/geotiff.h"
#include "geo/map_projection.h"
#include "map/island_map.h"

namespace orvalis {

namespace {

constexpr const char* Missing = "this build of Orvalis has no GDAL";

}  // namespace

struct MapProjection::Parts {
    MapPlace place;
};

MapProjection::MapProjection(std::unique_ptr<Parts> made) : parts(std::move(made)) {}
MapProjection::MapProjection(MapProjection&& other) noexcept = default;
MapProjection& MapProjection::operator=(MapProjection&& other) noexcept = default;
MapProjection::~MapProjection() = default;

std::variant<MapProjection, PlaceProblem> MapProjection::make(
    const std::optional<MapPlace>& given) {
    if (given) {
        return PlaceProblem{PlaceValue::Crs, QString::fromLatin1(Missing)};
    }
    auto parts = std::make_unique<Parts>();
    parts->place = MapPlace{"", 0, MapSize, 1};
    return MapProjection(std::move(parts));
}

bool MapProjection::local() const {
    return true;
}

const MapPlace& MapProjection::place() const {
    return parts->place;
}

const OGRSpatialReference& MapProjection::crs() const {
    throw std::runtime_error(Missing);
}

void MapProjection::toLonLat(std::span<PlanePoint>) const {
    throw std::runtime_error(Missing);
}

WorldPlacement MapProjection::placement() const {
    return WorldPlacement{parts->place, [](std::span<PlanePoint>) {
                              throw std::runtime_error(Missing);
                          }};
}

QByteArray encodeGeoTiff(const HeightRaster&, const MapProjection&) {
    throw std::runtime_error(Missing);
}

QByteArray encodeGeoPackage(const IslandMap&, bool, const MapProjection&) {
    throw std::runtime_error(Missing);
}

}  // namespace orvalis
