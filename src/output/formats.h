#pragma once

// The kinds of file a map is written to, one row each: the tool's options and help, the
// man page and completion, the window's export dialog, the Python module's save() and
// the page are all made from these rows. Standard library only, so that the page's
// WebAssembly build reads the same rows; each row's encoder is bound to it beside the
// encoder itself (height_export.cpp, map_files.cpp), in the same order.

#include <cstddef>
#include <optional>
#include <string_view>

// Marks a label as one of the window's texts, whose translation is looked up in the
// scope given (lupdate reads the mark); the text itself everywhere. Qt defines it the
// same way.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace orvalis {

// Where a table's rows are in the order of their enumeration, so that a value's row is
// at its value.
template <typename Row, std::size_t N>
constexpr bool inEnumOrder(const Row (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(rows[i].format) != i) {
            return false;
        }
    }
    return true;
}

// The row of a value, or none where no row has that name.
template <typename Row, std::size_t N>
constexpr const Row* rowNamed(const Row (&rows)[N], std::string_view name) {
    for (const Row& row : rows) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// --- Pictures --------------------------------------------------------------------

// The raster encodings of a picture.
enum class ImageFormat {
    Bmp,  // 24 bits per pixel, BITMAPINFOHEADER, bottom-up rows
    Png,
};

// How the two pictures of a map are written.
enum class PictureFormat {
    Bmp,
    Png,
    // Drawn as vectors from the map itself, --scale times 320 units wide.
    Svg,
};

struct PictureFormatRow {
    PictureFormat format;
    // The value of --format and of save()'s format.
    const char* name;
    // The files' suffix, after the dot.
    const char* suffix;
    // The export dialog's label.
    const char* label;
    // The window's "Save picture as" filter.
    const char* saveFilter;
    // The raster encoding of the pictures; none where they are drawn as vectors.
    std::optional<ImageFormat> raster;
    // What the help text says of the format beside its name; empty where its name says
    // it all.
    const char* note;
    // The files' media type, as a browser's download takes it.
    const char* mediaType;
};

inline constexpr PictureFormatRow PictureFormats[] = {
    {.format = PictureFormat::Bmp,
     .name = "bmp",
     .suffix = "bmp",
     .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "BMP"),
     .saveFilter = QT_TRANSLATE_NOOP("orvalis::Form1", "BMP picture (*.bmp)"),
     .raster = ImageFormat::Bmp,
     .note = "",
     .mediaType = "image/bmp"},
    {.format = PictureFormat::Png,
     .name = "png",
     .suffix = "png",
     .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "PNG"),
     .saveFilter = QT_TRANSLATE_NOOP("orvalis::Form1", "PNG picture (*.png)"),
     .raster = ImageFormat::Png,
     .note = "",
     .mediaType = "image/png"},
    {.format = PictureFormat::Svg,
     .name = "svg",
     .suffix = "svg",
     .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "SVG, drawn as vectors"),
     .saveFilter = QT_TRANSLATE_NOOP("orvalis::Form1", "SVG drawing (*.svg)"),
     .raster = std::nullopt,
     .note = "the maps drawn as vectors, --scale times 320 pixels wide",
     .mediaType = "image/svg+xml"},
};
static_assert(inEnumOrder(PictureFormats));

constexpr const PictureFormatRow& rowOf(PictureFormat format) {
    return PictureFormats[static_cast<std::size_t>(format)];
}

// --- Heightmaps ------------------------------------------------------------------

// A format is its value here and its row below, and its encoder in height_export.cpp.
enum class HeightFormat {
    // Portable FloatMap: "Pf", "<size> <size>", "-1.0" (little-endian), then the exact
    // float32 heights row by row from the bottom row up to the top.
    Pfm,
    // 16-bit grey PNG, value = clamp(round((h + 16) * 2048), 0, 65535), halves rounded
    // up, so sea level (height 0) is 32768 on every map.
    Png16,
    // Raw little-endian unsigned 16-bit, row 0 first, the png16 values.
    R16,
    // OpenEXR, one float32 channel "Y" of the exact heights, ZIP-compressed, row 0
    // first.
    Exr,
    // GeoTIFF, one float32 band of the exact heights, tiled and deflated, row 0 (north)
    // first, with its CRS and geotransform: the map's place where the export has one,
    // otherwise the plane's local CRS in cells.
    Tif,
};

struct HeightFormatRow {
    HeightFormat format;
    // The value of --heights and of save()'s heights.
    const char* name;
    // The files' suffix, after the dot.
    const char* suffix;
    // The export dialog's label.
    const char* label;
    // What the files hold, as the help text says it after the name.
    const char* description;
    // Whether the file holds the 16-bit values (heightToPng16()) rather than the heights
    // themselves; the JSON sidecar then gives the values' range too.
    bool sixteenBit;
    // The files' media type, as a browser's download takes it.
    const char* mediaType;
    // Written through GDAL, which the page, in a browser, does without.
    bool needsGdal = false;
};

inline constexpr HeightFormatRow HeightFormats[] = {
    {.format = HeightFormat::Pfm,
     .name = "pfm",
     .suffix = "pfm",
     .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "PFM, exact 32-bit floats"),
     .description = "the exact float32 heights as a Portable FloatMap",
     .sixteenBit = false,
     .mediaType = "application/octet-stream"},
    {.format = HeightFormat::Png16,
     .name = "png16",
     .suffix = "png",
     .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "16-bit PNG"),
     .description = "16-bit grey PNG, value = clamp(round((h + 16) * 2048), 0, 65535), so "
                    "sea level is 32768 on every map",
     .sixteenBit = true,
     .mediaType = "image/png"},
    {.format = HeightFormat::R16,
     .name = "r16",
     .suffix = "r16",
     .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "R16, raw 16-bit"),
     .description = "the png16 values as raw little-endian 16-bit, row 0 first",
     .sixteenBit = true,
     .mediaType = "application/octet-stream"},
    {.format = HeightFormat::Exr,
     .name = "exr",
     .suffix = "exr",
     .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "OpenEXR, exact 32-bit floats"),
     .description = "OpenEXR, the exact float32 heights",
     .sixteenBit = false,
     .mediaType = "image/x-exr"},
    {.format = HeightFormat::Tif,
     .name = "tif",
     .suffix = "tif",
     .label = QT_TRANSLATE_NOOP("orvalis::ExportDialog", "GeoTIFF, exact 32-bit floats"),
     .description = "a float32 GeoTIFF of the exact heights, tiled and compressed, placed by "
                    "--crs, --origin and --cell-size, or in grid cells north up without them",
     .sixteenBit = false,
     .mediaType = "image/tiff",
     .needsGdal = true},
};
static_assert(inEnumOrder(HeightFormats));

constexpr const HeightFormatRow& rowOf(HeightFormat format) {
    return HeightFormats[static_cast<std::size_t>(format)];
}

}  // namespace orvalis
