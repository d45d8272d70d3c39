#pragma once

#include <string>

#include "map/island_map.h"
#include "platform/surface.h"

namespace orvalis::testing {

// SHA-256, as lower-case hex, of the cells of a grid in storage order (heights as
// their float32 bytes, flags as one byte each) or of a picture's pixels.
std::string digest(const Grid<float>& grid);
std::string digest(const Grid<bool>& grid);
std::string digest(const Surface& surface);

}  // namespace orvalis::testing
