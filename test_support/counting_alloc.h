// counting_alloc.h: counts heap allocations, for tests that a frame allocates nothing.
//
// Include in exactly one source file of a test program. gAllocations counts every
// allocation of the whole process, C library's own included (formatting, for one);
// compare it before and after the code under test. In an ordinary build the program's
// malloc, calloc, realloc and operator new are replaced by counting ones over the C
// library's allocator; under the address sanitizer, whose allocator must stay in place,
// the sanitizer's allocation hook counts instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

inline std::atomic<long> gAllocations{0};

#if defined(__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));

namespace counting_alloc {
inline void onAllocate(const volatile void*, size_t) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}
inline void onFree(const volatile void*) {}
inline const int kInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree);
}  // namespace counting_alloc

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
void free(void* block) {
    __libc_free(block);
}
}

namespace counting_alloc {
inline void* take(std::size_t size) {
    void* block = std::malloc(size ? size : 1);  // counted by malloc above
    if (!block) throw std::bad_alloc();
    return block;
}
}  // namespace counting_alloc

void* operator new(std::size_t size) {
    return counting_alloc::take(size);
}
void* operator new[](std::size_t size) {
    return counting_alloc::take(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

#endif
