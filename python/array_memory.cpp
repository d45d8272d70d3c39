#include "array_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace orvalis {

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t bytes) {
    return (bytes + HugePage - 1) / HugePage * HugePage;
}

// A mapping of `bytes` (a multiple of HugePage) that starts on a huge page, so that the
// kernel can back all of it with huge pages.
void* mapAligned(std::size_t bytes) {
    void* mapped = ::mmap(nullptr, bytes + HugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + HugePage - 1) / HugePage * HugePage;
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    const std::uintptr_t end = start + bytes + HugePage;
    if (end > aligned + bytes) {
        ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    }
    void* block = reinterpret_cast<void*>(aligned);
    // Where the kernel has no transparent huge pages this is refused, and the block
    // has small pages.
    ::madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

class Blocks {
public:
    static Blocks& instance() {
        // Never destroyed: an array that the interpreter frees as the process ends may
        // give its block back after the module's static objects are gone.
        static Blocks* const blocks = new Blocks;
        return *blocks;
    }

    void* take(std::size_t bytes) {
        const std::size_t size = roundUp(std::max<std::size_t>(bytes, 1));
        {
            const std::lock_guard lock(mutex_);
            // The smallest kept block that holds the bytes, unless it is more than
            // twice their size, which would hold much for nothing.
            auto best = kept_.end();
            for (auto block = kept_.begin(); block != kept_.end(); ++block) {
                if (block->size >= size && block->size <= 2 * size &&
                    (best == kept_.end() || block->size < best->size)) {
                    best = block;
                }
            }
            if (best != kept_.end()) {
                void* const address = best->address;
                keptBytes_ -= best->size;
                kept_.erase(best);
                return address;
            }
        }
        void* const block = mapAligned(size);
        if (block != nullptr) {
            const std::lock_guard lock(mutex_);
            sizes_[block] = size;
        }
        return block;
    }

    void give(void* address) {
        std::deque<Block> released;
        {
            const std::lock_guard lock(mutex_);
            const std::size_t size = sizes_.at(address);
            kept_.push_back({address, size});
            keptBytes_ += size;
            while (keptBytes_ > limit_) {
                released.push_back(kept_.front());
                keptBytes_ -= kept_.front().size;
                sizes_.erase(kept_.front().address);
                kept_.pop_front();
            }
        }
        for (const Block& block : released) {
            ::munmap(block.address, block.size);
        }
    }

private:
    Blocks()
        : limit_(static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES)) *
                 static_cast<std::size_t>(::sysconf(_SC_PAGE_SIZE)) / 8) {}

    struct Block {
        void* address;
        std::size_t size;
    };

    const std::size_t limit_;
    std::mutex mutex_;
    // Every block handed out or kept, by address.
    std::map<void*, std::size_t> sizes_;
    // Oldest first.
    std::deque<Block> kept_;
    std::size_t keptBytes_ = 0;
};

}  // namespace

void* ArrayMemory::take(std::size_t bytes) {
    return Blocks::instance().take(bytes);
}

void ArrayMemory::give(void* block) {
    Blocks::instance().give(block);
}

}  // namespace orvalis
