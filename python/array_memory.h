#pragma once

#include <cstddef>

namespace orvalis {

// Memory for the arrays that make_maps() returns, kept for the next call once Python
// lets go of them.
//
// Memory that a process takes from the system costs a fault and a page of zeros for
// every page at its first write, and on a virtual machine whose host takes freed memory
// back, far more: on the development machine some 600 µs for each map's 614,400 bytes,
// three times the making of the map. So the arrays' memory is mapped in huge pages
// (2 MiB, one fault where there would be 512), and a block that Python frees is kept,
// written already, for the next call that needs as much; the blocks kept come to at
// most an eighth of the machine's memory, and the oldest go first.
class ArrayMemory {
public:
    // A block of at least `bytes`; nullptr where the system has no more memory.
    static void* take(std::size_t bytes);
    // Gives back a block from take(), which keeps it or returns it to the system.
    static void give(void* block);
};

}  // namespace orvalis
