#pragma once

#include <new>

namespace orvalis {

// Where memory runs out the encoders throw std::bad_alloc, as the standard library and
// Qt's containers do, and never hand on a part of a file.
//
// The environment can name one place, ORVALIS_FAIL_ALLOCATION=<place>, whose memory
// then runs out as on a machine that has none left, so that the tests reach every such
// path on any machine and under the sanitizers. The places: "picture" (a picture's
// image), "enlarge" (an enlarged picture), "resample" (the resampled heights), "mask",
// "grey" (a heightmap's or mask's image), "encode" (the bytes of an image file),
// "heights" (the bytes of a PFM or raw file) and "exr" (the OpenEXR writer).
bool allocationFailsAt(const char* place);

// Throws std::bad_alloc where the environment names this place.
inline void checkAllocation(const char* place) {
    if (allocationFailsAt(place)) {
        throw std::bad_alloc();
    }
}

}  // namespace orvalis
