#include "platform/surface.h"

#include <algorithm>

namespace orvalis {

Surface::Surface(Color background)
    : background_(background), pixels_(std::size_t{Width} * Height, background.value) {}

void Surface::clear() {
    std::fill(pixels_.begin(), pixels_.end(), background_.value);
}

}  // namespace orvalis
