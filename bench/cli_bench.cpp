// The tool's whole path, as maps per second: making the maps, encoding their files,
// writing them to a temporary folder and making them durable, at one thread and at
// every processor this process may use. Beside it, the PNG encoding at every zlib
// level, which is how the levels the tool uses were chosen, and a map's files encoded
// as PNG pictures against the same map as SVG drawings and GeoJSON.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"
#include "make_map/make_map.h"
#include "output/image_file.h"
#include "output/map_files.h"
#include "process/processors.h"

namespace {

using namespace orvalis;

// Each iteration writes this many maps into a new folder, which is removed untimed.
constexpr int MapsPerRun = 256;

struct ToolCase {
    const char* name;
    PictureFormat format;
    std::optional<HeightFormat> heights;
    // A GeoJSON file beside the pictures.
    bool geojson = false;
};

void runTool(benchmark::State& state, const ToolCase& tool, int jobs) {
    QTemporaryDir dir;
    Settings settings;
    settings.seed = 5;
    settings.count = MapsPerRun;
    settings.files.format = tool.format;
    settings.files.heights = tool.heights;
    settings.files.geojson = tool.geojson;
    settings.jobs = jobs;
    settings.quiet = true;
    int run = 0;
    for (auto _ : state) {
        const QString folder = dir.filePath(QString::number(run++));
        settings.out = QFile::encodeName(folder);
        if (runBatch(settings) != 0) {
            state.SkipWithError("the run failed");
            break;
        }
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * MapsPerRun);
    state.counters["jobs"] = jobs;
}

// A few hundred maps' pictures and heights, made once.
struct Samples {
    std::vector<Surface> colorPictures;
    std::vector<Surface> monoPictures;
    std::vector<Grid<float>> heights;
};

const Samples& samples() {
    static const Samples made = [] {
        constexpr int Count = 256;
        Samples samples;
        IslandMap map;
        RandomSource random(5);
        NoProgress progress;
        Surface colorPicture;
        Surface monoPicture;
        for (int k = 0; k < Count; ++k) {
            MakeMap(map, random, progress, colorPicture, monoPicture);
            samples.colorPictures.push_back(colorPicture);
            samples.monoPictures.push_back(monoPicture);
            samples.heights.push_back(map.HeightMap);
        }
        return samples;
    }();
    return made;
}

enum class Kind { Color, Mono, Height };

// One iteration encodes every sample once; the counters give the time and the mean
// size of one file.
void encodePng(benchmark::State& state, Kind kind, int level) {
    const Samples& all = samples();
    const std::size_t count = all.heights.size();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            const QByteArray file =
                kind == Kind::Height ? encodeHeightMap(all.heights[i], HeightFormat::Png16, level)
                                     : encodePicture(kind == Kind::Color ? all.colorPictures[i]
                                                                         : all.monoPictures[i],
                                                     ImageFormat::Png, level);
            bytes += file.size();
        }
    }
    const double files = static_cast<double>(state.iterations()) * static_cast<double>(count);
    state.counters["bytes_per_file"] = static_cast<double>(bytes) / files;
    // Seconds per file, shown with an SI prefix (u for microseconds).
    state.counters["time_per_file"] =
        benchmark::Counter(files, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct MapAndPictures {
    IslandMap map;
    Surface colorPicture;
    Surface monoPicture;
};

// A few dozen finished maps with their pictures, made once.
const std::vector<std::unique_ptr<MapAndPictures>>& finishedMaps() {
    static const auto made = [] {
        constexpr int Count = 32;
        std::vector<std::unique_ptr<MapAndPictures>> maps;
        RandomSource random(5);
        NoProgress progress;
        for (int k = 0; k < Count; ++k) {
            auto map = std::make_unique<MapAndPictures>();
            MakeMap(map->map, random, progress, map->colorPicture, map->monoPicture);
            maps.push_back(std::move(map));
        }
        return maps;
    }();
    return made;
}

// One iteration encodes every map's files as the options ask, on one thread; the
// counters give the time and the bytes of one map's files.
void encodeFiles(benchmark::State& state, const ExportOptions& options) {
    const auto& maps = finishedMaps();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < maps.size(); ++k) {
            const MapAndPictures& map = *maps[k];
            for (const OutputFile& file : encodeMapFiles(options, 5, int(k) + 1, map.map,
                                                         map.colorPicture, map.monoPicture)) {
                bytes += file.bytes.size();
            }
        }
    }
    const double files = static_cast<double>(state.iterations()) * static_cast<double>(maps.size());
    state.counters["bytes_per_map"] = static_cast<double>(bytes) / files;
    state.counters["time_per_map"] =
        benchmark::Counter(files, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    const ToolCase tools[] = {
        {"bmp", PictureFormat::Bmp, std::nullopt},
        {"png", PictureFormat::Png, std::nullopt},
        {"png_png16", PictureFormat::Png, HeightFormat::Png16},
        {"svg_geojson", PictureFormat::Svg, std::nullopt, true},
    };
    const int all = usableProcessors();
    for (const ToolCase& tool : tools) {
        for (const int jobs : {1, all}) {
            benchmark::RegisterBenchmark(
                (std::string("BM_Tool/") + tool.name + "/jobs:" + std::to_string(jobs)).c_str(),
                [tool, jobs](benchmark::State& state) { runTool(state, tool, jobs); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    for (const auto& [name, kind] : {std::pair{"color", Kind::Color}, std::pair{"mono", Kind::Mono},
                                     std::pair{"png16", Kind::Height}}) {
        for (int level = 0; level <= 9; ++level) {
            benchmark::RegisterBenchmark(
                (std::string("BM_EncodePng/") + name + "/level:" + std::to_string(level)).c_str(),
                [kind = kind, level](benchmark::State& state) { encodePng(state, kind, level); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    ExportOptions png;
    png.format = PictureFormat::Png;
    ExportOptions vectors;
    vectors.format = PictureFormat::Svg;
    vectors.geojson = true;
    ExportOptions contours = vectors;
    contours.contours = true;
    ExportOptions geojsonOnly;
    geojsonOnly.format = PictureFormat::Png;
    geojsonOnly.geojson = true;
    // The terrain files at 1025, whole and in 4 x 4 tiles.
    ExportOptions terrain;
    terrain.format = PictureFormat::Png;
    terrain.heights = HeightFormat::Exr;
    terrain.exportSize = 1025;
    terrain.masks = true;
    terrain.splat = true;
    terrain.normals = true;
    ExportOptions tiled = terrain;
    tiled.tiles = 4;
    // What a GIS takes: the GeoTIFF, the GeoPackage and the GeoJSON with contours, in the
    // plane's local CRS and placed in UTM, where every point goes through PROJ.
    ExportOptions gisPlane;
    gisPlane.format = PictureFormat::Png;
    gisPlane.heights = HeightFormat::Tif;
    gisPlane.gpkg = true;
    gisPlane.geojson = true;
    gisPlane.contours = true;
    ExportOptions gisPlaced = gisPlane;
    gisPlaced.place = MapPlace{"EPSG:32633", 500000, 4650000, 30};
    for (const auto& [name, options] :
         {std::pair{"png_pictures", png}, std::pair{"svg_pictures_and_geojson", vectors},
          std::pair{"svg_pictures_and_geojson_with_contours", contours},
          std::pair{"png_pictures_and_geojson", geojsonOnly}, std::pair{"terrain_1025", terrain},
          std::pair{"terrain_1025_in_tiles", tiled}, std::pair{"gis_files_in_the_plane", gisPlane},
          std::pair{"gis_files_placed_in_utm", gisPlaced}}) {
        benchmark::RegisterBenchmark(
            (std::string("BM_MapFiles/") + name).c_str(),
            [options = options](benchmark::State& state) { encodeFiles(state, options); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
