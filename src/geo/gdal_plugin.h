#pragma once

#include <QByteArray>

#include <optional>
#include <span>

#include "geo/geotiff.h"
#include "geo/map_projection.h"
#include "map/island_map.h"

namespace orvalis {

// What the GDAL plug-in gives the program that loads it: the map's place and the GIS
// files, worked by the plug-in's own MapProjection, which the program holds as an
// opaque pointer. Programs that link GDAL themselves never see this; the tool loads it
// only for a run that places its map or writes a GeoTIFF or GeoPackage, so that every
// other run starts without GDAL's hundred libraries in its address space.
struct GdalPlugin {
    // Checks and makes the projection of a place (see MapProjection::make): a new
    // projection, or nullptr and the problem.
    void* (*make)(const std::optional<MapPlace>& place, PlaceProblem& problem);
    void (*destroy)(void* projection);
    bool (*local)(const void* projection);
    const MapPlace& (*place)(const void* projection);
    void (*toLonLat)(const void* projection, std::span<PlanePoint> points);
    QByteArray (*encodeGeoTiff)(const HeightRaster& heights, const void* projection);
    QByteArray (*encodeGeoPackage)(const IslandMap& map, bool contours, const void* projection);
};

}  // namespace orvalis

// The plug-in's one exported symbol.
#define ORVALIS_GDAL_PLUGIN_ENTRY "orvalis_gdal_plugin"
extern "C" const orvalis::GdalPlugin* orvalis_gdal_plugin();
