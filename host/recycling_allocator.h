// The allocator of the stand-in's own tables of objects (the live objects,
// the bitmaps' storage): a node the table frees is kept on a free list and
// handed to its next insertion, so that once warm, creating and releasing an
// object costs the stand-in's bookkeeping no heap call. A host's objects come
// from its heap, and the stand-in allocates them there too; only its checks
// must not add calls of their own. Under Wine one heap allocation and free
// cost about 60-90 ns against glibc's 10-20, which a small call through the
// DLL would otherwise pay twice more per bitmap than the plug-in asks for.
//
// One free list per node type, never handed back to the heap (it holds at
// most as many nodes as the table once did). Not locked: a table using it is
// used on one thread at a time already (the host's thread).
#ifndef RAWTRANSFORM_HOST_RECYCLING_ALLOCATOR_H
#define RAWTRANSFORM_HOST_RECYCLING_ALLOCATOR_H

#include <stddef.h>

#include <new>

namespace standin {

template <typename T>
struct RecyclingAllocator {
    typedef T value_type;

    RecyclingAllocator() = default;
    template <typename U>
    RecyclingAllocator(const RecyclingAllocator<U> &) {}

    T *allocate(size_t n) {
        FreeNode *&list = freeList();
        if (n == 1 && list != nullptr) {
            FreeNode *node = list;
            list = node->next;
            return reinterpret_cast<T *>(node);
        }
        return static_cast<T *>(::operator new(n * sizeof(T)));
    }

    void deallocate(T *p, size_t n) {
        if (n != 1) {
            ::operator delete(p);
            return;
        }
        FreeNode *node = reinterpret_cast<FreeNode *>(p);
        node->next = freeList();
        freeList() = node;
    }

private:
    struct FreeNode {
        FreeNode *next;
    };
    static_assert(sizeof(T) >= sizeof(FreeNode), "a freed node holds the free list's link");

    static FreeNode *&freeList() {
        static FreeNode *list = nullptr;
        return list;
    }
};

template <typename T, typename U>
bool operator==(const RecyclingAllocator<T> &, const RecyclingAllocator<U> &) {
    return true;
}

template <typename T, typename U>
bool operator!=(const RecyclingAllocator<T> &, const RecyclingAllocator<U> &) {
    return false;
}

}  // namespace standin

#endif
