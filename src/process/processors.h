#pragma once

namespace orvalis {

// The processors this process may run on, which a container or taskset may hold to
// fewer than the machine has; at least 1 and at most MaxJobs (platform/limits.h). The
// default number of threads of a run.
int usableProcessors();

}  // namespace orvalis
