/*
 * Forwards malloc, calloc and free to glibc and notes the blocks requested from one library's
 * code. countAllocationsOf finds that code range and clears the counts; before that the range is
 * empty and nothing is noted. A noted block stays in a fixed table until free finds it there,
 * whoever the caller is, and pluginAllocations reads the totals. One spin lock guards table and
 * totals. Without RT_COUNT_PLUGIN_ALLOCATIONS, stubs answer false and zeros.
 */
#include "tests/hardening/allocation_count.h"

#if defined(RT_COUNT_PLUGIN_ALLOCATIONS)

#include <link.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

// glibc's own entry points; calling malloc from the replacement below would recurse without end.
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void __libc_free(void *block);

namespace {

// The plug-in's code, as an address range; empty until counting starts.
std::atomic<uintptr_t> gCodeBegin{0};
std::atomic<uintptr_t> gCodeEnd{0};

// Live blocks of the plug-in. Fixed storage: the hook must not allocate.
const int kSlots = 4096;
void *gBlocks[kSlots];
std::atomic<int> gLiveBlocks{0};
std::atomic_flag gLock = ATOMIC_FLAG_INIT;
uint64_t gMade = 0;
uint64_t gFreed = 0;

// Spins on a flag with static initialisation, so it needs no allocation and works before
// constructors have run.
struct SpinLock {
    SpinLock() {
        while (gLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpinLock() { gLock.clear(std::memory_order_release); }
};

bool fromPluginCode(const void *returnAddress) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(returnAddress);
    return at >= gCodeBegin.load(std::memory_order_relaxed) && at < gCodeEnd.load(std::memory_order_relaxed);
}

void remember(void *block) {
    SpinLock lock;
    ++gMade;
    for (void *&slot : gBlocks) {
        if (slot == nullptr) {
            slot = block;
            gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
}

void forget(void *block) {
    // Skips the lock and the scan of 4096 slots while no noted block is live, as for frees before
    // counting starts.
    if (gLiveBlocks.load(std::memory_order_relaxed) == 0) return;
    SpinLock lock;
    for (void *&slot : gBlocks) {
        if (slot == block) {
            slot = nullptr;
            ++gFreed;
            gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
    }
}

struct Search {
    const char *name;
    uintptr_t begin;
    uintptr_t end;
};

// A nonzero return ends dl_iterate_phdr, so the first library with a matching name and an
// executable segment wins.
int findLibrary(struct dl_phdr_info *info, size_t, void *data) {
    Search *search = static_cast<Search *>(data);
    if (info->dlpi_name == nullptr || strstr(info->dlpi_name, search->name) == nullptr) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
        // Segment addresses are relative to the load address: 0x70000 + 0x1000 begins at 0x71000.
        search->begin = info->dlpi_addr + segment.p_vaddr;
        search->end = search->begin + segment.p_memsz;
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" void *malloc(size_t size) {
    void *block = __libc_malloc(size);
    // The return address must be read in this function itself; in a helper it would point back
    // into malloc.
    if (block != nullptr && fromPluginCode(__builtin_return_address(0))) remember(block);
    return block;
}

// The compiler turns malloc and a zero fill into calloc.
extern "C" void *calloc(size_t count, size_t size) {
    void *block = __libc_calloc(count, size);
    if (block != nullptr && fromPluginCode(__builtin_return_address(0))) remember(block);
    return block;
}

extern "C" void free(void *block) {
    // Forgotten before it is released; otherwise another thread could receive the same address and
    // note it while the old entry still stood.
    if (block != nullptr) forget(block);
    __libc_free(block);
}

namespace rthard {

// Under valgrind its own allocator replaces these functions too.
bool allocationsCounted() {
    const char *preload = getenv("LD_PRELOAD");
    return preload == nullptr || strstr(preload, "vgpreload") == nullptr;
}

bool countAllocationsOf(const std::string &libraryName) {
    Search search{libraryName.c_str(), 0, 0};
    dl_iterate_phdr(&findLibrary, &search);
    SpinLock lock;
    // Blocks from an earlier count lose their slots, so freeing them later does not change the new
    // totals.
    for (void *&slot : gBlocks) slot = nullptr;
    gLiveBlocks.store(0);
    gMade = gFreed = 0;
    gCodeBegin.store(search.begin);
    gCodeEnd.store(search.end);
    return search.begin != 0;
}

PluginAllocations pluginAllocations() {
    // Held so that both totals come from the same moment.
    SpinLock lock;
    return PluginAllocations{gMade, gFreed};
}

}  // namespace rthard

#else

namespace rthard {

bool allocationsCounted() { return false; }
bool countAllocationsOf(const std::string &) { return false; }
PluginAllocations pluginAllocations() { return PluginAllocations{0, 0}; }

}  // namespace rthard

#endif
