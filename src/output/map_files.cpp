#include "output/map_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1String>

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "geo/geopackage.h"
#include "geo/map_projection.h"
#include "output/enlarged_picture.h"
#include "output/height_export.h"
#include "output/output_folder.h"
#include "output/terrain_files.h"
#include "platform/map_file_name.h"
#include "vector/geojson.h"
#include "vector/svg_map.h"

namespace orvalis {

namespace {

// Thrown between a map's stages where a stop is asked for.
struct Stopped {};

// Raised whenever a field of the sidecar changes meaning or goes away; new fields
// alone leave it as it is.
constexpr int SidecarFormatVersion = 2;

// The name of map k with the seed: island-<seed>-<kkkk>.
QString baseName(std::uint32_t seed, int k) {
    return QString::fromStdString(mapFileStem(seed, k));
}

// The name of one of map k's files: island-<seed>-<kkkk>-<kind>.<extension>.
QString fileName(std::uint32_t seed, int k, const char* kind, const char* extension) {
    return QStringLiteral("%1-%2.%3")
        .arg(baseName(seed, k), QLatin1String(kind), QLatin1String(extension));
}

struct HeightRange {
    float min;
    float max;
};

HeightRange rangeOf(std::span<const float> heights) {
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    return {*low, *high};
}

// Everything an engine needs beside the files: where north is, where the sea is, how
// the 16-bit values map to heights, and the names of the files written for the map.
QJsonObject sidecar(const ExportOptions& options, std::uint32_t seed, int k, const IslandMap& map,
                    const QJsonObject& terrain, const QJsonObject& files) {
    const HeightRange grid = rangeOf(map.HeightMap.cells());
    const auto landCells = std::count_if(map.HeightMap.cells().begin(), map.HeightMap.cells().end(),
                                         [](float height) { return height > 0; });
    const auto riverCells =
        std::count(map.RiverMap.cells().begin(), map.RiverMap.cells().end(), true);

    // Row by row from the top, each row from the left.
    QJsonArray peaks;
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            if (map.PeakMap(x, y)) {
                peaks.append(QJsonObject{
                    {"x", x}, {"y", y}, {"height", static_cast<double>(map.HeightMap(x, y))}});
            }
        }
    }

    QJsonArray sixteenBitFormats;
    for (const HeightFormatRow& row : HeightFormats) {
        if (row.sixteenBit) {
            sixteenBitFormats.append(QLatin1String(row.name));
        }
    }
    QJsonObject fields{
        {"formatVersion", SidecarFormatVersion},
        {"programVersion", QStringLiteral(ORVALIS_VERSION)},
        {"seed", static_cast<qint64>(seed)},
        {"map", k},
        {"gridSize", MapSize},
        {"exportSize", options.exportSize},
        {"pictureScale", options.pictureScale},
        {"orientation", QJsonObject{{"row0", "north"}, {"column0", "west"}}},
        {"seaLevel", QJsonObject{{"height", 0}, {"value16", heightToPng16(0.0f)}}},
        {"heightMapping", QJsonObject{{"formats", sixteenBitFormats},
                                      {"value16", "clamp(round((height + 16) * 2048), 0, 65535)"},
                                      {"offset", 16},
                                      {"scale", 2048}}},
        {"heightMin", static_cast<double>(grid.min)},
        {"heightMax", static_cast<double>(grid.max)},
        {"landFraction",
         static_cast<double>(landCells) / static_cast<double>(Grid<float>::CellCount)},
        {"riverCells", static_cast<qint64>(riverCells)},
        {"peaks", peaks},
        {"files", files},
    };
    for (auto field = terrain.begin(); field != terrain.end(); ++field) {
        fields.insert(field.key(), field.value());
    }
    if (options.place) {
        fields.insert("place",
                      QJsonObject{
                          {"crs", QString::fromStdString(options.place->crs)},
                          {"origin", QJsonArray{options.place->originX, options.place->originY}},
                          {"originCorner", "north-west"},
                          {"cellSize", options.place->cellSize},
                      });
    }
    return fields;
}

}  // namespace

MapFileError::MapFileError(QString fileName, const std::exception& error)
    : name(std::move(fileName)),
      outOfMemory(dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    reason = outOfMemory ? QStringLiteral("not enough memory") : QString::fromLocal8Bit(error.what());
}

const char* MapFileError::what() const noexcept {
    return "a file of the map cannot be made";
}

std::vector<OutputFile> encodeMapFiles(const ExportOptions& options, std::uint32_t seed, int k,
                                       const IslandMap& map, const Surface& colorPicture,
                                       const Surface& monoPicture,
                                       const std::function<bool()>& stopRequested) try {
    const PictureFormatRow& pictures = rowOf(options.format);
    std::vector<OutputFile> files;
    QJsonObject names;
    // Each file is made in stages of its own, and a stop asked for is seen between
    // them: at a large export size one takes a good part of a second.
    const auto stopHere = [&] {
        if (stopRequested && stopRequested()) {
            throw Stopped{};
        }
    };
    const auto make = [&](const QString& name, const auto& encode) {
        stopHere();
        try {
            return QByteArray(encode());
        } catch (const Stopped&) {
            throw;
        } catch (const std::exception& error) {
            throw MapFileError(name, error);
        }
    };
    const auto add = [&](const char* kind, QString name, const auto& encode) {
        QByteArray bytes = make(name, encode);
        names.insert(QLatin1String(kind), name);
        files.push_back({std::move(name), std::move(bytes)});
    };

    // A raster format encodes the pictures as drawn; a vector one draws them afresh
    // from the map.
    if (const std::optional<ImageFormat> raster = pictures.raster) {
        add("color", fileName(seed, k, "color", pictures.suffix),
            [&] { return encodeEnlargedPicture(colorPicture, *raster, options.pictureScale); });
        add("mono", fileName(seed, k, "mono", pictures.suffix),
            [&] { return encodeEnlargedPicture(monoPicture, *raster, options.pictureScale); });
    } else {
        add("color", fileName(seed, k, "color", pictures.suffix), [&] {
            return encodeColorSvg(map, options.pictureScale, MapNumber{seed, k});
        });
        add("mono", fileName(seed, k, "mono", pictures.suffix), [&] {
            return encodeMonoSvg(map, options.background, options.pictureScale, MapNumber{seed, k});
        });
    }

    TerrainFiles terrain = encodeTerrainFiles(
        options, map,
        [&](const char* kind, const char* extension) { return fileName(seed, k, kind, extension); },
        [&](const QString& name, const std::function<QByteArray()>& encode) {
            // An encoding cut short by a stop is no file: the stop is seen at once.
            QByteArray bytes = make(name, encode);
            stopHere();
            return bytes;
        },
        stopRequested);
    for (auto name = terrain.names.begin(); name != terrain.names.end(); ++name) {
        names.insert(name.key(), name.value());
    }
    std::move(terrain.files.begin(), terrain.files.end(), std::back_inserter(files));
    if (options.geojson) {
        add("geojson", baseName(seed, k) + QLatin1String(".geojson"), [&] {
            if (!options.place) {
                return encodeGeoJson(map, options.contours, MapNumber{seed, k});
            }
            const MapProjection projection = projectionOf(options.place);
            const WorldPlacement placement = projection.placement();
            return encodeGeoJson(map, options.contours, MapNumber{seed, k}, &placement);
        });
    }
    if (options.gpkg) {
        add("gpkg", baseName(seed, k) + QLatin1String(".gpkg"),
            [&] { return encodeGeoPackage(map, options.contours, projectionOf(options.place)); });
    }
    if (options.json) {
        // The sidecar lists the other files, not itself.
        QString name = baseName(seed, k) + QLatin1String(".json");
        QByteArray bytes = make(name, [&] {
            return QJsonDocument(sidecar(options, seed, k, map, terrain.fields, names))
                .toJson(QJsonDocument::Indented);
        });
        files.push_back({std::move(name), std::move(bytes)});
    }
    return files;
} catch (const Stopped&) {
    return {};
}

QString writeMapFiles(const OutputFolder& folder, const std::vector<OutputFile>& files) {
    std::vector<StagedFile> staged(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (QString error = folder.stage(files[i].name, files[i].bytes, staged[i]);
            !error.isEmpty()) {
            return error;
        }
    }
    if (QString error = StagedFile::commitTogether(staged); !error.isEmpty()) {
        return error;
    }
    return folder.sync();
}

}  // namespace orvalis
