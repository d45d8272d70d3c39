// The map's place and the GIS files in a program that loads GDAL only when a run asks
// for them: the GDAL build's own code, in the plug-in at ORVALIS_GDAL_PLUGIN from the
// program's own folder, loaded on the first call and kept for the process. The path is
// fixed when building and never taken from the environment, so nothing outside the
// program's installation picks the code it runs. Where the plug-in cannot be loaded (memory short of its libraries, a damaged
// installation), a place is refused with the loader's reason and a GIS file cannot be
// made, as in a build without GDAL; nothing else of the run changes.

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "geo/gdal_plugin.h"
#include "geo/geopackage.h"

namespace orvalis {

namespace {

struct Loaded {
    const GdalPlugin* plugin = nullptr;
    std::string problem;
};

const Loaded& loaded() {
    static const Loaded once = [] {
        Loaded made;
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            made.problem = "cannot load GDAL: cannot find the program's own file: " + error.message();
            return made;
        }
        const std::string path = (program.parent_path() / ORVALIS_GDAL_PLUGIN).lexically_normal();
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto entry = library ? reinterpret_cast<decltype(&orvalis_gdal_plugin)>(
                                         dlsym(library, ORVALIS_GDAL_PLUGIN_ENTRY))
                                   : nullptr;
        if (entry) {
            made.plugin = entry();
        } else {
            const char* reason = dlerror();
            made.problem = std::string("cannot load GDAL: ") + (reason ? reason : "no entry");
        }
        return made;
    }();
    return once;
}

}  // namespace

struct MapProjection::Parts {
    const GdalPlugin* plugin;
    void* made;
    ~Parts() { plugin->destroy(made); }
};

MapProjection::MapProjection(std::unique_ptr<Parts> made) : parts(std::move(made)) {}
MapProjection::MapProjection(MapProjection&& other) noexcept = default;
MapProjection& MapProjection::operator=(MapProjection&& other) noexcept = default;
MapProjection::~MapProjection() = default;

std::variant<MapProjection, PlaceProblem> MapProjection::make(
    const std::optional<MapPlace>& place) {
    const Loaded& gdal = loaded();
    if (!gdal.plugin) {
        return PlaceProblem{PlaceValue::Crs, QString::fromStdString(gdal.problem)};
    }
    PlaceProblem problem{PlaceValue::Crs, {}};
    void* made = gdal.plugin->make(place, problem);
    if (!made) {
        return problem;
    }
    return MapProjection(std::unique_ptr<Parts>(new Parts{gdal.plugin, made}));
}

bool MapProjection::local() const {
    return parts->plugin->local(parts->made);
}

const MapPlace& MapProjection::place() const {
    return parts->plugin->place(parts->made);
}

// crs() is not defined here: only the plug-in's own encoders read the CRS, through the
// plug-in's projection.

void MapProjection::toLonLat(std::span<PlanePoint> points) const {
    parts->plugin->toLonLat(parts->made, points);
}

WorldPlacement MapProjection::placement() const {
    // The parts stay where they are when the projection is moved.
    const Parts* made = parts.get();
    return WorldPlacement{place(), [made](std::span<PlanePoint> points) {
                              made->plugin->toLonLat(made->made, points);
                          }};
}

QByteArray encodeGeoTiff(const HeightRaster& heights, const MapProjection& projection) {
    // A projection is made only where the plug-in is loaded.
    const MapProjection::Parts& parts = projection.implementation();
    return parts.plugin->encodeGeoTiff(heights, parts.made);
}

QByteArray encodeGeoPackage(const IslandMap& map, bool contours,
                            const MapProjection& projection) {
    const MapProjection::Parts& parts = projection.implementation();
    return parts.plugin->encodeGeoPackage(map, contours, parts.made);
}

}  // namespace orvalis
