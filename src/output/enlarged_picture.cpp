#include "output/enlarged_picture.h"

#include <QImage>

#include <cassert>
#include <utility>

#include "output/encoded_image.h"
#include "platform/scarce_memory.h"

namespace orvalis {

QByteArray encodeEnlargedPicture(const Surface& surface, ImageFormat format, int scale) {
    assert(scale >= MinPictureScale && scale <= MaxPictureScale);
    if (scale == 1) {
        return encodePicture(surface, format);
    }
    // Qt's fast transformation takes each pixel from the nearest source pixel, which at
    // a whole factor is the block's own. For a palette image it adds a transparent
    // colour for places outside the picture, which a whole factor never has, so the
    // palette is set back as it was.
    const QImage picture = pictureImage(surface, format);
    QImage enlarged = checkedImage(picture.scaled(Surface::Width * scale, Surface::Height * scale,
                                                  Qt::IgnoreAspectRatio, Qt::FastTransformation),
                                   "enlarge");
    if (!picture.colorTable().isEmpty()) {
        enlarged.setColorTable(picture.colorTable());
    }
    return encodePictureImage(withDotsPerMeter(std::move(enlarged)), format);
}

}  // namespace orvalis
