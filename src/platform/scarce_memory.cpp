#include "platform/scarce_memory.h"

#include <cstdlib>
#include <cstring>

namespace orvalis {

bool allocationFailsAt(const char* place) {
    static const char* const named = std::getenv("ORVALIS_FAIL_ALLOCATION");
    return named != nullptr && std::strcmp(named, place) == 0;
}

}  // namespace orvalis
