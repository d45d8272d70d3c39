#include "output/terrain_materials.h"

#include <QImage>

#include "output/encoded_image.h"
#include "output/image_file.h"

namespace orvalis {

namespace {

// The splat files are long runs of a few values, as the masks are; the normals vary
// from sample to sample, as the heights do.
constexpr int SplatPngLevel = PicturePngLevel;
constexpr int NormalPngLevel = HeightPngLevel;

// The samples as they are, row by row, encoded as an image of the format, which reads
// them in place: a copy would take as much memory again as the samples.
template <typename Pixel>
QByteArray encodeSquare(const ExportSquare<Pixel>& square, QImage::Format format, int level) {
    const auto* bytes = reinterpret_cast<const uchar*>(square.samples.data());
    const qsizetype rowBytes = static_cast<qsizetype>(sizeof(Pixel)) * square.size;
    const QImage image = withDotsPerMeter(
        checkedImage(QImage(bytes, square.size, square.size, rowBytes, format), "grey"));
    return encodeImage(image, "png", level);
}

}  // namespace

QByteArray encodeSplat(const SplatSamples& splat) {
    // Straight (not premultiplied) alpha, so that the fourth weight is stored as it is
    // and the other three stay whatever it is.
    return encodeSquare(splat, QImage::Format_RGBA8888, SplatPngLevel);
}

QByteArray encodeNormals(const NormalSamples& normals) {
    return encodeSquare(normals, QImage::Format_RGB888, NormalPngLevel);
}

}  // namespace orvalis
