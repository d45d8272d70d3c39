#include "platform/thread_buffers.h"

#include <atomic>
#include <cstdlib>

namespace orvalis {

namespace {

// Trivially destructible, so that it registers nothing with the C library.
thread_local ThreadBuffers* installed = nullptr;

}  // namespace

ThreadBuffers::ThreadBuffers() : previous_(installed) {
    installed = this;
}

ThreadBuffers::~ThreadBuffers() {
    for (Block& block : blocks_) {
        if (block.made != nullptr) {
            block.destroy(block.made);
        }
    }
    installed = previous_;
}

std::size_t ThreadBuffers::newId() {
    static std::atomic<std::size_t> next{0};
    const std::size_t id = next++;
    // A new kind of block is one more entry; more kinds than this are a fault of
    // the build, not of the run.
    if (id >= MaxTypes) {
        std::abort();
    }
    return id;
}

ThreadBuffers& ThreadBuffers::current() {
    if (installed == nullptr) {
        static thread_local ThreadBuffers own;
    }
    return *installed;
}

void* ThreadBuffers::block(std::size_t id, void* (*make)(), void (*destroy)(void*)) {
    Block& slot = blocks_[id];
    if (slot.made == nullptr) {
        slot.made = make();
        slot.destroy = destroy;
    }
    return slot.made;
}

}  // namespace orvalis
