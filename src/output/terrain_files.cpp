#include "output/terrain_files.h"

#include <QJsonArray>
#include <QLatin1String>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "geo/geotiff.h"
#include "geo/map_projection.h"
#include "output/height_export.h"
#include "output/image_file.h"
#include "output/terrain_materials.h"
#include "output/tiles.h"

namespace orvalis {

namespace {

// Adds the files of one kind, whole or cut into the layout's tiles, and keeps each
// tile's names for the sidecar.
class FileList {
public:
    FileList(TerrainFiles& out, const FileNamer& nameOf, const FileMaker& make,
             const TileLayout& layout)
        : out_(out),
          nameOf_(nameOf),
          make_(make),
          layout_(layout),
          tileNames_(static_cast<std::size_t>(layout.tiles * layout.tiles)) {}

    template <typename T, typename Encode>
    void add(const char* kind, const char* extension, const ExportSquare<T>& square,
             const Encode& encode) {
        addPlaced(kind, extension, square,
                  [&](const ExportSquare<T>& part, int, int) { return encode(part); });
    }

    // As add(), with encode told where the square's first sample lies in the whole
    // export: its column and row.
    template <typename T, typename Encode>
    void addPlaced(const char* kind, const char* extension, const ExportSquare<T>& square,
                   const Encode& encode) {
        const QString name = nameOf_(kind, extension);
        if (layout_.tiles == 1) {
            addWhole(kind, name, [&] { return encode(square, 0, 0); });
            return;
        }
        for (int y = 0; y < layout_.tiles; ++y) {
            for (int x = 0; x < layout_.tiles; ++x) {
                const QString tileName = tileFileName(name, x, y);
                tileNames_[static_cast<std::size_t>(y * layout_.tiles + x)].insert(
                    QLatin1String(kind), tileName);
                QByteArray bytes = make_(tileName, [&] {
                    return encode(cutTile(square, layout_, x, y), layout_.origin(x),
                                  layout_.origin(y));
                });
                out_.files.push_back({tileName, std::move(bytes)});
            }
        }
    }

    // As add(), with the samples worked out by produce as the kind's first file is made
    // and dropped once its files are.
    template <typename Produce, typename Encode>
    void addMade(const char* kind, const char* extension, const Produce& produce,
                 const Encode& encode) {
        if (layout_.tiles == 1) {
            addWhole(kind, nameOf_(kind, extension), [&] { return encode(produce()); });
            return;
        }
        std::optional<decltype(produce())> square;
        prepare(kind, extension, [&] { square.emplace(produce()); });
        add(kind, extension, *square, encode);
    }

    // The name of the first file of a kind: the file itself, or its first tile.
    QString firstName(const char* kind, const char* extension) const {
        const QString name = nameOf_(kind, extension);
        return layout_.tiles == 1 ? name : tileFileName(name, 0, 0);
    }

    // A stage of work that the files of a kind need first, done as that kind's first
    // file is made, so that a stop is seen before it and memory running out in it is
    // reported as that file's.
    void prepare(const char* kind, const char* extension, const std::function<void()>& work) {
        make_(firstName(kind, extension), [&] {
            work();
            return QByteArray();
        });
    }

    void addWhole(const char* kind, const QString& name,
                  const std::function<QByteArray()>& encode) {
        QByteArray bytes = make_(name, encode);
        out_.names.insert(QLatin1String(kind), name);
        out_.files.push_back({name, std::move(bytes)});
    }

    // Every tile's place, in samples of the whole export, and its files; row by row
    // from the north, each row from the west.
    QJsonObject tiles() const {
        QJsonArray list;
        for (int y = 0; y < layout_.tiles; ++y) {
            for (int x = 0; x < layout_.tiles; ++x) {
                list.append(QJsonObject{
                    {"x", x},
                    {"y", y},
                    {"sampleX", layout_.origin(x)},
                    {"sampleY", layout_.origin(y)},
                    {"files", tileNames_[static_cast<std::size_t>(y * layout_.tiles + x)]},
                });
            }
        }
        return QJsonObject{{"columns", layout_.tiles},
                           {"rows", layout_.tiles},
                           {"tileSize", layout_.side},
                           {"sharedEdge", 1},
                           {"list", list}};
    }

private:
    TerrainFiles& out_;
    const FileNamer& nameOf_;
    const FileMaker& make_;
    TileLayout layout_;
    std::vector<QJsonObject> tileNames_;
};

// The lowest and highest height that the heightmap holds: the samples themselves in
// the float formats, the 16-bit values read back in the others.
void addHeightRange(QJsonObject& fields, HeightFormat format, const HeightSamples& heights) {
    const auto [low, high] = std::minmax_element(heights.samples.begin(), heights.samples.end());
    fields.insert("heightFormat", QLatin1String(rowOf(format).name));
    if (!rowOf(format).sixteenBit) {
        fields.insert("exportHeightMin", static_cast<double>(*low));
        fields.insert("exportHeightMax", static_cast<double>(*high));
        return;
    }
    // The 16-bit value rises with the height, so the extreme samples hold the
    // extreme values.
    const std::uint16_t lowValue = heightToPng16(*low);
    const std::uint16_t highValue = heightToPng16(*high);
    const auto heightOf = [](std::uint16_t value) { return value / 2048.0 - 16; };
    fields.insert("exportHeightMin", heightOf(lowValue));
    fields.insert("exportHeightMax", heightOf(highValue));
    fields.insert("exportValue16Min", lowValue);
    fields.insert("exportValue16Max", highValue);
}

// Which band each splat channel holds, by the heights it spans.
QJsonArray splatBands() {
    constexpr std::array<const char*, SplatFileCount> Files{"splat", "splat2"};
    constexpr std::array<const char*, 4> Channels{"r", "g", "b", "a"};
    QJsonArray bands;
    for (int band = 0; band < SplatBandCount; ++band) {
        QJsonObject entry{{"file", Files[static_cast<std::size_t>(band / 4)]},
                          {"channel", Channels[static_cast<std::size_t>(band % 4)]}};
        if (band > 0) {
            entry.insert("heightAbove", ColorBands[band - 1].floor);
        }
        if (band < SplatBandCount - 1) {
            entry.insert("heightUpTo", ColorBands[band].floor);
        }
        bands.append(entry);
    }
    return bands;
}

}  // namespace

TerrainFiles encodeTerrainFiles(const ExportOptions& options, const IslandMap& map,
                                const FileNamer& nameOf, const FileMaker& make,
                                const std::function<bool()>& stopRequested) {
    TerrainFiles out;
    const bool wanted = options.heights || options.masks || options.splat || options.normals;
    out.fields.insert("heightScale", options.heightScale);
    if (!wanted) {
        return out;
    }
    const int size = options.exportSize;
    const TileLayout layout = tileLayout(size, options.tiles);
    FileList list(out, nameOf, make, layout);

    // Every file is worked out from the same heights; they are resampled as the first
    // file is made.
    HeightSamples heights;
    const auto resample = [&] { heights = resampleHeights(map.HeightMap, size); };
    if (options.heights) {
        list.prepare("height", rowOf(*options.heights).suffix, resample);
    } else if (options.masks) {
        list.prepare("land", "png", resample);
    } else if (options.splat) {
        list.prepare("splat", "png", resample);
    } else {
        list.prepare("normal", "png", resample);
    }

    if (options.heights == HeightFormat::Tif) {
        addHeightRange(out.fields, HeightFormat::Tif, heights);
        // Each tile is placed where its first sample lies in the whole export. The
        // projection is made with the first tile, so that where it cannot be made,
        // that file's error names the reason.
        std::optional<MapProjection> projection;
        list.addPlaced(
            "height", "tif", heights, [&](const HeightSamples& square, int column, int row) {
                if (!projection) {
                    projection.emplace(projectionOf(options.place));
                }
                return encodeGeoTiff({square.samples, square.size, size, column, row},
                                     *projection);
            });
    } else if (options.heights) {
        const HeightFormat format = *options.heights;
        const char* extension = rowOf(format).suffix;
        addHeightRange(out.fields, format, heights);
        // At the grid's own size every sample is exactly its cell.
        list.add("height", extension, heights, [&, format](const HeightSamples& square) {
            return encodeHeightSamples(square, format, HeightPngLevel, stopRequested);
        });
    }
    MaskSamples rivers;
    const auto trace = [&] { rivers = riverCoverage(map.RiverMap, size, options.riverWidth); };
    if (options.masks) {
        list.addMade(
            "land", "png", [&] { return landMask(heights); }, encodeMask);
        list.prepare("rivers", "png", trace);
        list.add("rivers", "png", rivers, encodeMask);
        if (size > MapSize) {
            out.fields.insert("riverWidth", options.riverWidth);
        }
    } else if (options.splat) {
        list.prepare("splat", "png", trace);
    }
    if (options.splat) {
        // One file at a time, so that only one file's weights are held.
        list.addMade(
            "splat", "png", [&] { return splatMap(heights, rivers, 0); }, encodeSplat);
        list.addMade(
            "splat2", "png", [&] { return splatMap(heights, rivers, 1); }, encodeSplat);
        rivers = MaskSamples{};
        out.fields.insert("splatBands", splatBands());
        out.fields.insert("splatBlend", SplatBlend);
    }
    if (options.normals) {
        list.addMade(
            "normal", "png",
            [&] { return normalMap(heights, options.heightScale, options.normalConvention); },
            encodeNormals);
        out.fields.insert("normalConvention", QLatin1String(rowOf(options.normalConvention).name));
    }
    if (layout.tiles > 1) {
        out.fields.insert("tiles", list.tiles());
    }
    return out;
}

double terrainBytesPerSample(const ExportOptions& options) {
    // The heights as floats and the heightmap's bytes, with the masks beside them.
    double bytes = 8;
    // The splat and normal maps are made one after the other, each freeing its samples
    // once its files are encoded. Either, with the river coverage, the files' bytes and
    // the encoders' buffers, holds about 14 bytes a sample more at its peak, the
    // allocator's slack included.
    if (options.splat || options.normals) {
        bytes += 14;
    }
    return bytes;
}

}  // namespace orvalis
