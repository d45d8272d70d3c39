#include "process/processors.h"

#include <sched.h>

#include <algorithm>

#include "platform/limits.h"

namespace orvalis {

int usableProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return 1;
    }
    return std::clamp(CPU_COUNT(&allowed), 1, MaxJobs);
}

}  // namespace orvalis
