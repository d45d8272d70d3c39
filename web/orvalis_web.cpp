// The page's way into the core, compiled to WebAssembly: the window's state (the
// island, the one random source, the two views' pictures) and its commands as plain
// functions, which the page's script (page.js) calls from its worker, and the files of
// the map on show for its downloads. Nothing here makes or draws a map in any way of
// its own: the same MakeMap, renderers, bitmap encoder, resampling, terrain layers,
// seed reading and file names as the desktop programs.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "make_map/make_map.h"
#include "make_map/map_sequence.h"
#include "map/island_map.h"
#include "map/progress.h"
#include "output/formats.h"
#include "platform/bitmap_file.h"
#include "platform/limits.h"
#include "platform/map_file_name.h"
#include "platform/random_source.h"
#include "platform/surface.h"
#include "platform/whole_number.h"
#include "png_file.h"
#include "terrain/export_samples.h"
#include "terrain/terrain_layers.h"
#include "vector/geojson.h"
#include "vector/svg_map.h"

namespace orvalis {
namespace {

// A canvas pixel is four bytes, red first and alpha last, which on a little-endian
// machine is 0xAABBGGRR: a Color with an opaque alpha above it.
constexpr std::uint32_t Opaque = 0xFF000000u;

// Hands the page the strip's 320 columns, each an RGBA pixel.
EM_JS(void, showStrip, (const std::uint32_t* columns), { Module["onStrip"](columns); });

// The progress strip of the page. A run's ticks go into one row of columns, which is
// handed to the page when the first tick of a run is drawn and then at most once a
// screen frame, as the window's strip repaints. The strip as the run leaves it goes
// to the page with the pictures (orvalis_strip), not in a message of its own: a
// message from the worker costs Chromium some tens of microseconds, a tenth of a run.
//
// The clock is read at every 64th tick only: a browser's clock is a call out of
// WebAssembly that costs far more than a tick, and with some 1,400 ticks a run,
// reading it at each took Chromium longer than the rest of the run, and at every
// 16th still some 2 % of it. A frame then ends at most 63 ticks late, some 5 % of a
// run.
class PageStrip final : public ProgressSink {
public:
    PageStrip() { columns.fill(colors::WindowBackground.value | Opaque); }

    void DrawTick(int x, Color color) override {
        if (x >= 0 && x < MapSize) {
            columns[static_cast<std::size_t>(x)] = color.value | Opaque;
        }
        if (!shownInRun) {
            show();
        } else if (++ticksSinceClock == TicksPerClock) {
            ticksSinceClock = 0;
            if (emscripten_get_now() - shownAt >= FrameMs) {
                show();
            }
        }
    }

    // The run has ended: the next tick is the first of a run.
    void endRun() {
        shownInRun = false;
        ticksSinceClock = 0;
    }

    const std::uint32_t* shown() const { return columns.data(); }

private:
    // About one frame of a 60 Hz screen.
    static constexpr double FrameMs = 16;
    static constexpr int TicksPerClock = 64;

    void show() {
        showStrip(columns.data());
        shownAt = emscripten_get_now();
        shownInRun = true;
    }

    std::array<std::uint32_t, MapSize> columns;
    double shownAt = 0;
    bool shownInRun = false;
    int ticksSinceClock = 0;
};

// The random source as it stood before each of the last maps made, so that going back
// or forward to one of them makes that one map again rather than every map before it.
// A source is some 5 KB; beyond MaxKept the oldest gives its place to the newest.
// Every run looks its map up first: the keys are kept apart from the sources, so
// that a search reads 8 KB, not the first line of each of a thousand 5 KB sources.
class KeptSources {
public:
    void keep(std::uint32_t seed, int k, const RandomSource& random) {
        const Key key{seed, k};
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            return;
        }
        if (keys.size() < MaxKept) {
            keys.push_back(key);
            sources.push_back(random);
        } else {
            keys[oldest] = key;
            sources[oldest] = random;
            oldest = (oldest + 1) % MaxKept;
        }
    }

    // The source before map k of the seed, if it is kept.
    const RandomSource* before(std::uint32_t seed, int k) const {
        const auto found = std::find(keys.begin(), keys.end(), Key{seed, k});
        return found == keys.end() ? nullptr
                                   : &sources[static_cast<std::size_t>(found - keys.begin())];
    }

private:
    static constexpr std::size_t MaxKept = 1000;
    using Key = std::pair<std::uint32_t, int>;

    std::vector<Key> keys;
    // A deque, which never moves a source once it is in.
    std::deque<RandomSource> sources;
    std::size_t oldest = 0;
};

struct Page {
    // The map on show, and where the maps before a far one are made: the map on show
    // stays as it is while they are, and where they are given up.
    IslandMap island;
    // Its seed and number, which its GeoJSON and SVG files name.
    MapNumber number;
    IslandMap passing;
    // The maps of the seed, as every front end makes them.
    MapSequence maps{0};
    KeptSources kept;
    // Picture1 shows the colour map, Picture2 the monochrome one; both start in the
    // views' background, white.
    Surface picture1{colors::White};
    Surface picture2{colors::White};
    std::array<std::vector<std::uint32_t>, 2> canvas{
        std::vector<std::uint32_t>(Surface::Width * Surface::Height, colors::White.value | Opaque),
        std::vector<std::uint32_t>(Surface::Width* Surface::Height, colors::White.value | Opaque)};
    PageStrip strip;
    std::vector<std::uint8_t> bitmap;
    std::string name;
    // The map on show at the export size last asked for, kept while the map stays on
    // show: the heights resampled, and the river coverage.
    std::optional<HeightSamples> heights;
    std::optional<MaskSamples> rivers;
    std::vector<std::uint8_t> file;
    std::string fileList;
};

Page& page() {
    static Page one;
    return one;
}

const Surface& picture(int view) {
    return view == 1 ? page().picture1 : page().picture2;
}

// ---- The files of the map on show ----

// Each file the page offers, as the tool names and makes it: the pictures as BMP and
// PNG, the heightmap as 16-bit PNG and R16, the masks, the splat and normal maps, at
// the export size asked for where `sized`, with the tool's defaults for the rest (river
// width 1, height scale 1, OpenGL's normals), the GeoJSON with its contours (the tool's
// --geojson --contours, in the map's plane) and the pictures as SVG drawings (the
// tool's --format svg at scale 1, the monochrome one on the tool's white).
enum class PageFile {
    ColorBmp,
    MonoBmp,
    ColorPng,
    MonoPng,
    HeightPng16,
    HeightR16,
    Land,
    Rivers,
    Splat,
    Splat2,
    Normal,
    GeoJson,
    ColorSvg,
    MonoSvg,
};

struct PageFileRow {
    PageFile format;
    // The group the page shows it in.
    const char* group;
    // The part of its name after the map's stem, island-<seed>-<kkkk>-<kind>.<suffix>,
    // or island-<seed>-<kkkk>.<suffix> where it has no kind.
    const char* kind;
    const char* suffix;
    const char* mediaType;
    bool sized;
};

constexpr const PictureFormatRow& BmpRow = rowOf(PictureFormat::Bmp);
constexpr const PictureFormatRow& PngRow = rowOf(PictureFormat::Png);
constexpr const HeightFormatRow& Png16Row = rowOf(HeightFormat::Png16);
constexpr const HeightFormatRow& R16Row = rowOf(HeightFormat::R16);

constexpr PageFileRow PageFiles[] = {
    {PageFile::ColorBmp, "pictures", "color", BmpRow.suffix, BmpRow.mediaType, false},
    {PageFile::MonoBmp, "pictures", "mono", BmpRow.suffix, BmpRow.mediaType, false},
    {PageFile::ColorPng, "pictures", "color", PngRow.suffix, PngRow.mediaType, false},
    {PageFile::MonoPng, "pictures", "mono", PngRow.suffix, PngRow.mediaType, false},
    {PageFile::HeightPng16, "heightmap", "height", Png16Row.suffix, Png16Row.mediaType, true},
    {PageFile::HeightR16, "heightmap", "height", R16Row.suffix, R16Row.mediaType, true},
    {PageFile::Land, "masks", "land", "png", "image/png", true},
    {PageFile::Rivers, "masks", "rivers", "png", "image/png", true},
    {PageFile::Splat, "terrain", "splat", "png", "image/png", true},
    {PageFile::Splat2, "terrain", "splat2", "png", "image/png", true},
    {PageFile::Normal, "terrain", "normal", "png", "image/png", true},
    {PageFile::GeoJson, "geojson", "", "geojson", "application/geo+json", false},
    {PageFile::ColorSvg, "svg", "color", "svg", "image/svg+xml", false},
    {PageFile::MonoSvg, "svg", "mono", "svg", "image/svg+xml", false},
};
static_assert(inEnumOrder(PageFiles));

// The river width of the tool's default, in grid cells.
constexpr double PageRiverWidth = 1;
constexpr double PageHeightScale = 1;

const HeightSamples& heightsAt(int size) {
    Page& p = page();
    if (!p.heights || p.heights->size != size) {
        p.heights = resampleHeights(p.island.HeightMap, size);
    }
    return *p.heights;
}

const MaskSamples& riversAt(int size) {
    Page& p = page();
    if (!p.rivers || p.rivers->size != size) {
        p.rivers = riverCoverage(p.island.RiverMap, size, PageRiverWidth);
    }
    return *p.rivers;
}

template <typename T>
std::span<const std::uint8_t> bytesOf(const std::vector<T>& samples) {
    return {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * sizeof(T)};
}

// A square of samples as a PNG file of the colour type, with the tool's pixel size.
template <typename T>
std::vector<std::uint8_t> squarePng(const ExportSquare<T>& square, PngColor color) {
    return encodePng({.width = square.size,
                      .height = square.size,
                      .bitDepth = 8,
                      .color = color,
                      .rows = bytesOf(square.samples)},
                     DotsPerMeter);
}

std::vector<std::uint8_t> picturePng(const Surface& surface) {
    std::vector<std::uint8_t> rows;
    rows.reserve(surface.pixels().size() * 3);
    for (const std::uint32_t value : surface.pixels()) {
        const Color color{value};
        rows.insert(rows.end(), {color.red(), color.green(), color.blue()});
    }
    return encodePng({.width = Surface::Width,
                      .height = Surface::Height,
                      .bitDepth = 8,
                      .color = PngColor::Rgb,
                      .rows = rows},
                     DotsPerMeter);
}

std::vector<std::uint8_t> heightPng16(const HeightSamples& heights) {
    std::vector<std::uint8_t> rows;
    rows.reserve(heights.samples.size() * 2);
    for (const float height : heights.samples) {
        const std::uint16_t value = heightToPng16(height);
        rows.insert(rows.end(), {static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value & 0xFF)});
    }
    return encodePng({.width = heights.size,
                      .height = heights.size,
                      .bitDepth = 16,
                      .color = PngColor::Grey,
                      .rows = rows},
                     DotsPerMeter);
}

std::vector<std::uint8_t> textBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> encodePageFile(PageFile file, int size) {
    Page& p = page();
    switch (file) {
        case PageFile::ColorBmp:
            return encodeBitmap(p.picture1);
        case PageFile::MonoBmp:
            return encodeBitmap(p.picture2);
        case PageFile::ColorPng:
            return picturePng(p.picture1);
        case PageFile::MonoPng:
            return picturePng(p.picture2);
        case PageFile::HeightPng16:
            return heightPng16(heightsAt(size));
        case PageFile::HeightR16:
            return raw16Bytes(heightsAt(size));
        case PageFile::Land:
            return squarePng(landMask(heightsAt(size)), PngColor::Grey);
        case PageFile::Rivers:
            return squarePng(riversAt(size), PngColor::Grey);
        case PageFile::Splat:
        case PageFile::Splat2:
            return squarePng(
                splatMap(heightsAt(size), riversAt(size), file == PageFile::Splat ? 0 : 1),
                PngColor::RgbAlpha);
        case PageFile::Normal:
            return squarePng(normalMap(heightsAt(size), PageHeightScale, NormalConvention::OpenGl),
                             PngColor::Rgb);
        case PageFile::GeoJson:
            return textBytes(encodeGeoJson(p.island, true, p.number));
        case PageFile::ColorSvg:
            return textBytes(encodeColorSvg(p.island, 1, p.number));
        case PageFile::MonoSvg:
            return textBytes(encodeMonoSvg(p.island, colors::White, 1, p.number));
    }
    return {};
}

void toCanvas(const Surface& surface, std::vector<std::uint32_t>& pixels) {
    const auto from = surface.pixels();
    for (std::size_t i = 0; i < from.size(); ++i) {
        pixels[i] = from[i] | Opaque;
    }
}

std::int64_t numberOr(const char* text, std::uint64_t min, std::uint64_t max) {
    const std::optional<std::uint64_t> value = wholeNumber(text, min, max);
    return value ? static_cast<std::int64_t>(*value) : -1;
}

}  // namespace
}  // namespace orvalis

using namespace orvalis;

extern "C" {

// A seed from 0 to 4294967295 in plain decimal digits, as the window and the tool take
// it, or -1 for any other text. Returned as a double, which holds every seed exactly
// and reaches the page's script as a plain number.
EMSCRIPTEN_KEEPALIVE double orvalis_seed_of(const char* text) {
    return static_cast<double>(numberOr(text, SeedRange.min, SeedRange.max));
}

// A map number from 1 to 1000000, as the tool's --first, or -1.
EMSCRIPTEN_KEEPALIVE int orvalis_map_number_of(const char* text) {
    return static_cast<int>(numberOr(text, MapNumberRange.min, MapNumberRange.max));
}

EMSCRIPTEN_KEEPALIVE double orvalis_clock_seed() {
    return static_cast<double>(clockSeed());
}

// The window's load handler: map 1 of the seed comes next.
EMSCRIPTEN_KEEPALIVE void orvalis_seed(double seed) {
    page().maps.restart(static_cast<std::uint32_t>(seed));
}

// The next `count` maps made only as far as their last random draw, for the maps
// before the one a link names: the map after them is then the same as after full
// runs. The page asks for a few at a time, so that it can show how far it has come.
EMSCRIPTEN_KEEPALIVE void orvalis_make_terrain(int count) {
    Page& p = page();
    p.maps.skipTo(p.maps.nextNumber() + count, p.passing);
}

// Map k of the seed next, from the random source as it stood before it, if the page
// made that map before; returns whether it did.
EMSCRIPTEN_KEEPALIVE int orvalis_recall(double seed, int k) {
    const RandomSource* before = page().kept.before(static_cast<std::uint32_t>(seed), k);
    if (before != nullptr) {
        page().maps = MapSequence(std::make_unique<RandomSource>(*before), k);
    }
    return before != nullptr ? 1 : 0;
}

// The Click of "地図作成", map k of the seed (the sequence's next): one make-map run,
// its ticks on the strip, then both pictures as canvas pixels and the strip as the
// run left it (orvalis_strip).
EMSCRIPTEN_KEEPALIVE void orvalis_make_map(double seed, int k) {
    Page& p = page();
    p.kept.keep(static_cast<std::uint32_t>(seed), k, p.maps.source());
    p.maps.makeMap(p.island, p.strip, p.picture1, p.picture2);
    p.number = MapNumber{static_cast<std::uint32_t>(seed), k};
    p.heights.reset();
    p.rivers.reset();
    p.strip.endRun();
    toCanvas(p.picture1, p.canvas[0]);
    toCanvas(p.picture2, p.canvas[1]);
}

// The strip's 320 columns as the last run left it, each an RGBA pixel.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* orvalis_strip() {
    return page().strip.shown();
}

// The canvas pixels of Picture1 (view 1) or Picture2 (view 2): 320 x 320 RGBA.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* orvalis_picture(int view) {
    return page().canvas[view == 1 ? 0 : 1].data();
}

// The view's picture as a BMP file, the bytes the window's save writes; its size is
// orvalis_bitmap_size().
EMSCRIPTEN_KEEPALIVE const std::uint8_t* orvalis_bitmap(int view) {
    page().bitmap = encodeBitmap(picture(view));
    return page().bitmap.data();
}

EMSCRIPTEN_KEEPALIVE int orvalis_bitmap_size() {
    return static_cast<int>(page().bitmap.size());
}

// The name the view's picture of map k is saved under, island-<seed>-<kkkk>-color.bmp
// or -mono.bmp, as the tool names its files.
EMSCRIPTEN_KEEPALIVE const char* orvalis_file_name(double seed, int k, int view) {
    page().name =
        mapFileStem(static_cast<std::uint32_t>(seed), k) + (view == 1 ? "-color.bmp" : "-mono.bmp");
    return page().name.c_str();
}

// The files the page offers, as JSON: the export sizes it takes, and for each file, in
// the order of its number, its group, kind, suffix, media type and whether it is made
// at the export size.
EMSCRIPTEN_KEEPALIVE const char* orvalis_page_files() {
    std::string& list = page().fileList;
    list = "{\"minSize\":" + std::to_string(MinExportSize) +
           ",\"maxSize\":" + std::to_string(MaxExportSize) +
           ",\"gridSize\":" + std::to_string(MapSize) + ",\"files\":[";
    bool first = true;
    for (const PageFileRow& row : PageFiles) {
        list += std::string(first ? "" : ",") + "{\"group\":\"" + row.group + "\",\"kind\":\"" +
                row.kind + "\",\"suffix\":\"" + row.suffix + "\",\"type\":\"" + row.mediaType +
                "\",\"sized\":" + (row.sized ? "true" : "false") + "}";
        first = false;
    }
    list += "]}";
    return list.c_str();
}

// File `file` of the map on show (its number in orvalis_page_files()), at the export
// size where it has one: its bytes, orvalis_file_size() of them, with their CRC-32 in
// orvalis_file_crc().
EMSCRIPTEN_KEEPALIVE const std::uint8_t* orvalis_file(int file, int size) {
    if (file < 0 || file >= static_cast<int>(std::size(PageFiles)) || size < MinExportSize ||
        size > MaxExportSize) {
        page().file.clear();
        return nullptr;
    }
    page().file = encodePageFile(static_cast<PageFile>(file), size);
    return page().file.data();
}

EMSCRIPTEN_KEEPALIVE int orvalis_file_size() {
    return static_cast<int>(page().file.size());
}

EMSCRIPTEN_KEEPALIVE double orvalis_file_crc() {
    return static_cast<double>(crc32(page().file));
}

// The stem of every file of map k, island-<seed>-<kkkk>.
EMSCRIPTEN_KEEPALIVE const char* orvalis_map_stem(double seed, int k) {
    page().name = mapFileStem(static_cast<std::uint32_t>(seed), k);
    return page().name.c_str();
}

// The name of file `file` of map k: island-<seed>-<kkkk>-<kind>.<suffix>.
EMSCRIPTEN_KEEPALIVE const char* orvalis_page_file_name(double seed, int k, int file) {
    const PageFileRow& row = PageFiles[static_cast<std::size_t>(file)];
    page().name = mapFileStem(static_cast<std::uint32_t>(seed), k) +
                  (*row.kind != '\0' ? std::string("-") + row.kind : std::string()) + "." +
                  row.suffix;
    return page().name.c_str();
}

}  // extern "C"
