#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "vector/map_place.h"

class OGRSpatialReference;

namespace orvalis {

// Which of a place's values a problem lies with.
enum class PlaceValue { Crs, Origin, CellSize };

// Why a place is refused: the value at fault, and the reason in words, to follow the
// value's name ("--crs: ...", "crs: ...").
struct PlaceProblem {
    PlaceValue value;
    QString reason;
};

// The map's plane in a coordinate reference system, through GDAL's OSR and PROJ.
//
// With a place, its CRS; without one, the plane's own local engineering CRS, north up:
// x east from the grid's west edge and y north from its south edge, in cells, so that
// the place is the origin (0, 320) with a cell size of 1.
class MapProjection {
public:
    // The projection of the place after checking it: a CRS that PROJ knows, projected
    // or geographic; an origin and a cell size that are finite numbers, the cell size
    // above 0; and the whole grid, its corners and edges, inside the CRS's area of use,
    // where PROJ knows one, and in WGS 84's range. A definition is never read from a
    // file or the network. Without a place, the plane's local CRS.
    static std::variant<MapProjection, PlaceProblem> make(const std::optional<MapPlace>& place);

    MapProjection(MapProjection&& other) noexcept;
    MapProjection& operator=(MapProjection&& other) noexcept;
    ~MapProjection();

    // Whether this is the plane's local CRS rather than a place in the world.
    bool local() const;

    // The place: the one given, or the local CRS's.
    const MapPlace& place() const;

    // The CRS, with x east and y north whatever order its definition gives its axes.
    const OGRSpatialReference& crs() const;

    // Replaces each point of the plane by its longitude (x) and latitude (y) in degrees
    // of WGS 84. Throws std::runtime_error where one cannot be placed, and always in
    // the local CRS.
    void toLonLat(std::span<PlanePoint> points) const;

    // The placement for the vector files, which uses this projection: it must outlive
    // the placement.
    WorldPlacement placement() const;

    struct Parts;
    // What the build behind this projection keeps of it, for the GIS encoders, which
    // may lie in another module than the code that made it.
    const Parts& implementation() const { return *parts; }

private:
    explicit MapProjection(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts;
};

// The projection of a place that has been checked; throws std::runtime_error with the
// reason where it is refused after all.
MapProjection projectionOf(const std::optional<MapPlace>& place);

}  // namespace orvalis
