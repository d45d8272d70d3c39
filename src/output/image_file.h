#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <exception>

#include "map/island_map.h"
#include "platform/surface.h"

namespace orvalis {

enum class ImageFormat {
    Bmp,  // 24 bits per pixel, BITMAPINFOHEADER, bottom-up rows
    Png,
};

// The zlib levels of the PNG files, chosen by measuring encode time against file size
// (BM_EncodePng in bench/cli_bench.cpp). The pictures are long runs of a few colours:
// level 4, the lowest with lazy matching, makes files a fifth smaller than level 1 for
// half as much time again, and every level above it costs far more time than it saves
// bytes. The heights hardly compress, so level 1 comes within 3 % of the smallest file
// in under 60 % of the time.
inline constexpr int PicturePngLevel = 4;
inline constexpr int HeightPngLevel = 1;

// The encoders below throw std::bad_alloc where memory runs out, and return only
// whole files.
//
// The picture as the bytes of a file in the given format. A PNG is a palette image,
// one bit a pixel for a picture of two colours or fewer and eight bits for one of up
// to 256, and 24-bit RGB only beyond that; every pixel reads back as the picture's.
QByteArray encodePicture(const Surface& surface, ImageFormat format,
                         int pngLevel = PicturePngLevel);

// The picture as the image that encodePicture() encodes: RGB for a BMP, the palette
// image for a PNG.
QImage pictureImage(const Surface& surface, ImageFormat format);

// An image made from pictureImage(), such as an enlarged one, encoded as encodePicture()
// encodes the picture.
QByteArray encodePictureImage(const QImage& image, ImageFormat format,
                              int pngLevel = PicturePngLevel);

// The line for a file whose bytes could not be made, "cannot make <path>: <reason>":
// "not enough memory" for std::bad_alloc, otherwise the error's own words.
QString cannotMake(const QString& path, const std::exception& error);

// Writes the picture to path, creating the file or replacing the one there. The
// write is atomic: on failure no partial file is left and a file already at the path
// is kept as it was. Returns an empty string on success, otherwise a message in plain
// words that names the path and the reason, "not enough memory" among them.
QString writeImageFile(const Surface& surface, const QString& path, ImageFormat format);

enum class HeightFormat {
    // Portable FloatMap: "Pf", "320 320", "-1.0" (little-endian), then the exact
    // float32 heights row by row from the bottom row (y = 319) up to the top.
    Pfm,
    // 16-bit grey PNG, value = clamp(round((h + 16) * 2048), 0, 65535), halves rounded
    // up, so sea level (height 0) is 32768 on every map.
    Png16,
    // Raw little-endian unsigned 16-bit, row 0 first, the png16 values.
    R16,
    // OpenEXR, one float32 channel of the exact heights.
    Exr,
};

// The png16 value of one height.
std::uint16_t heightToPng16(float height);

// The heights as the bytes of a file in the given format.
QByteArray encodeHeightMap(const Grid<float>& heights, HeightFormat format,
                           int pngLevel = HeightPngLevel);

// Writes the heights to path, atomically and with errors reported as writeImageFile does.
QString writeHeightMap(const Grid<float>& heights, const QString& path, HeightFormat format);

}  // namespace orvalis
