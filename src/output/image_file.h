#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <exception>

#include "output/formats.h"
#include "platform/surface.h"

namespace orvalis {

// The zlib level of the pictures' PNG files, chosen by measuring encode time against
// file size (BM_EncodePng in bench/cli_bench.cpp; docs/performance.md). The pictures
// are long runs of a few colours, so level 4, the lowest with lazy matching, is the
// one whose time is worth its bytes.
inline constexpr int PicturePngLevel = 4;

// The encoders below throw std::bad_alloc where memory runs out, and return only
// whole files.
//
// The picture as the bytes of a file in the given format. A PNG is a palette image,
// one bit a pixel for a picture of two colours or fewer and eight bits for one of up
// to 256, and 24-bit RGB only beyond that; every pixel reads back as the picture's.
QByteArray encodePicture(const Surface& surface, ImageFormat format,
                         int pngLevel = PicturePngLevel);

// The picture as a 32-bit RGB image, pixel for pixel, as a view shows it and a BMP
// holds it.
QImage rgbImage(const Surface& surface);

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
[[nodiscard]] QString writeImageFile(const Surface& surface, const QString& path,
                                     ImageFormat format);

}  // namespace orvalis
