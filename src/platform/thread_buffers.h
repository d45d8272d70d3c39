#pragma once

#include <array>
#include <cstddef>

namespace orvalis {

// The working memory a thread keeps from one map to the next (a kernel's rows and
// counts), one block of each type, made on first use.
//
// A thread that makes maps for a batch owns a ThreadBuffers for its life, so its
// blocks go with that object. Any other thread gets one of its own, a thread_local,
// the first time it asks. The difference matters: a thread_local with a destructor
// has the C library register that destructor on the thread's first use, and glibc,
// which allocates to do so, ends the process where memory has run out. A batch's
// thread never registers one: it only ever sees a std::bad_alloc from get(), which
// the batch reports like any other.
class ThreadBuffers {
public:
    // This thread's blocks are this object's until it is destroyed, on this thread.
    ThreadBuffers();
    ~ThreadBuffers();
    ThreadBuffers(const ThreadBuffers&) = delete;
    ThreadBuffers& operator=(const ThreadBuffers&) = delete;

    // The calling thread's block of type T, value-initialised when first made; it keeps
    // whatever the thread last left in it. Throws std::bad_alloc where it cannot be made.
    template <typename T>
    static T& get() {
        static const std::size_t id = newId();
        return *static_cast<T*>(current().block(
            id, []() -> void* { return new T(); },
            [](void* made) { delete static_cast<T*>(made); }));
    }

private:
    static constexpr std::size_t MaxTypes = 16;
    struct Block {
        void* made = nullptr;
        void (*destroy)(void*) = nullptr;
    };

    static std::size_t newId();
    static ThreadBuffers& current();
    void* block(std::size_t id, void* (*make)(), void (*destroy)(void*));

    std::array<Block, MaxTypes> blocks_{};
    ThreadBuffers* previous_;
};

}  // namespace orvalis
