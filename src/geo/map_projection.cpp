#include "geo/map_projection.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_spatialref.h>

#include <QStringList>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "geo/gdal_support.h"

namespace orvalis {

namespace {

// The plane's local CRS. GeoTIFF has no word for a unit of its own and records it as
// metres; a GeoPackage keeps the cell.
constexpr char LocalCrs[] =
    "ENGCRS[\"Orvalis map plane\",EDATUM[\"Orvalis map grid\"],CS[Cartesian,2],"
    "AXIS[\"easting (X)\",east,ORDER[1],LENGTHUNIT[\"cell\",1]],"
    "AXIS[\"northing (Y)\",north,ORDER[2],LENGTHUNIT[\"cell\",1]]]";

// The local CRS's place: the grid's north-west corner is 320 cells north of its
// south-west corner, the origin of the CRS.
MapPlace localPlace() {
    return MapPlace{"", 0, MapSize, 1};
}

// The points of the grid whose place is checked: its corners, and points along its
// edges, where a CRS's area of use may cut in between corners.
std::vector<PlanePoint> gridOutline() {
    std::vector<PlanePoint> points;
    constexpr int Steps = 16;
    for (int i = 0; i <= Steps; ++i) {
        const double along = MapSize * i / static_cast<double>(Steps);
        points.push_back({along, 0});
        points.push_back({along, MapSize});
        points.push_back({0, along});
        points.push_back({MapSize, along});
    }
    return points;
}

QString number(double value) {
    return QString::number(value, 'g', 15);
}

QString degrees(double value, const char* positive, const char* negative) {
    return QStringLiteral("%1°%2").arg(number(std::abs(value)),
                                       QLatin1String(value < 0 ? negative : positive));
}

}  // namespace

struct MapProjection::Parts {
    MapPlace place;
    bool local = false;
    OGRSpatialReference crs;
    OGRSpatialReference wgs84;
    std::unique_ptr<OGRCoordinateTransformation> toWgs84;
};

MapProjection::MapProjection(std::unique_ptr<Parts> made) : parts(std::move(made)) {}
MapProjection::MapProjection(MapProjection&& other) noexcept = default;
MapProjection& MapProjection::operator=(MapProjection&& other) noexcept = default;
MapProjection::~MapProjection() = default;

std::variant<MapProjection, PlaceProblem> MapProjection::make(
    const std::optional<MapPlace>& given) {
    const QuietGdal quiet;
    auto parts = std::make_unique<Parts>();
    parts->crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (!given) {
        parts->place = localPlace();
        parts->local = true;
        if (parts->crs.SetFromUserInput(LocalCrs) != OGRERR_NONE) {
            throw std::runtime_error("the plane's local CRS is not understood");
        }
        return MapProjection(std::move(parts));
    }

    const MapPlace& place = *given;
    parts->place = place;
    const QString shown = QString::fromStdString(place.crs);
    if (!std::isfinite(place.originX) || !std::isfinite(place.originY)) {
        return PlaceProblem{PlaceValue::Origin, QStringLiteral("must be two finite numbers")};
    }
    if (!std::isfinite(place.cellSize) || place.cellSize <= 0) {
        return PlaceProblem{PlaceValue::CellSize,
                            QStringLiteral("must be a finite number above 0")};
    }
    // A definition may name a file or a URL, which is no business of a map's options.
    if (place.crs.empty() ||
        parts->crs.SetFromUserInput(place.crs.c_str(),
                                    OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS) !=
            OGRERR_NONE) {
        return PlaceProblem{PlaceValue::Crs, QStringLiteral("PROJ does not know '%1'").arg(shown)};
    }
    if (!parts->crs.IsProjected() && !parts->crs.IsGeographic()) {
        return PlaceProblem{
            PlaceValue::Crs,
            QStringLiteral("'%1' is neither a projected nor a geographic CRS").arg(shown)};
    }
    parts->wgs84.SetWellKnownGeogCS("WGS84");
    parts->wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    parts->toWgs84.reset(OGRCreateCoordinateTransformation(&parts->crs, &parts->wgs84));
    if (!parts->toWgs84) {
        return PlaceProblem{PlaceValue::Crs,
                            QStringLiteral("PROJ has no way from '%1' to WGS 84").arg(shown)};
    }

    MapProjection projection(std::move(parts));
    const Parts& made = *projection.parts;
    const std::vector<PlanePoint> outline = gridOutline();
    double west = 0, south = 0, east = 0, north = 0;
    const bool bounded = made.crs.GetAreaOfUse(&west, &south, &east, &north, nullptr) &&
                         west > -1000;  // PROJ says -1000 where it knows no bounds
    for (const PlanePoint corner : outline) {
        const PlanePoint inCrs = place.inCrs(corner);
        std::vector<PlanePoint> point{corner};
        bool placed = true;
        try {
            projection.toLonLat(point);
        } catch (const std::runtime_error&) {
            placed = false;
        }
        const double lon = point[0].x;
        const double lat = point[0].y;
        const QString where =
            QStringLiteral("the map's point %1, %2").arg(number(inCrs.x), number(inCrs.y));
        if (!placed || !std::isfinite(lon) || !std::isfinite(lat) || std::abs(lat) > 90 ||
            std::abs(lon) > 180) {
            return PlaceProblem{
                PlaceValue::Origin,
                QStringLiteral("%1 has no place on the earth in '%2'").arg(where, shown)};
        }
        // An area of use may run across the antimeridian, its west above its east.
        const bool inLongitude =
            west <= east ? lon >= west && lon <= east : lon >= west || lon <= east;
        if (bounded && (!inLongitude || lat < south || lat > north)) {
            return PlaceProblem{
                PlaceValue::Origin,
                QStringLiteral("%1 lies outside the area where '%2' is valid "
                               "(%3 to %4, %5 to %6)")
                    .arg(where, shown, degrees(west, "E", "W"), degrees(east, "E", "W"),
                         degrees(south, "N", "S"), degrees(north, "N", "S"))};
        }
    }
    return projection;
}

bool MapProjection::local() const {
    return parts->local;
}

const MapPlace& MapProjection::place() const {
    return parts->place;
}

const OGRSpatialReference& MapProjection::crs() const {
    return parts->crs;
}

namespace {

void placeOnEarth(const MapProjection::Parts& parts, std::span<PlanePoint> points) {
    if (!parts.toWgs84) {
        throw std::runtime_error("the map's plane has no place on the earth");
    }
    std::vector<double> x(points.size());
    std::vector<double> y(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PlanePoint inCrs = parts.place.inCrs(points[i]);
        x[i] = inCrs.x;
        y[i] = inCrs.y;
    }
    std::vector<int> placed(points.size());
    const QuietGdal quiet;
    const bool done =
        parts.toWgs84->Transform(points.size(), x.data(), y.data(), nullptr, placed.data()) != 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!done || placed[i] == 0) {
            throw std::runtime_error("PROJ cannot place a point of the map in WGS 84");
        }
        points[i] = {x[i], y[i]};
    }
}

}  // namespace

void MapProjection::toLonLat(std::span<PlanePoint> points) const {
    placeOnEarth(*parts, points);
}

WorldPlacement MapProjection::placement() const {
    // The parts stay where they are when the projection is moved.
    const Parts* made = parts.get();
    return WorldPlacement{made->place,
                          [made](std::span<PlanePoint> points) { placeOnEarth(*made, points); }};
}

}  // namespace orvalis
