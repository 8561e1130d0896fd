// counting_alloc.h: counts heap allocations, for tests that a frame allocates nothing.
//
// Include in exactly one source file of a test program: it replaces the global operator
// new and (outside sanitizer builds, whose own allocator must stay in place) malloc,
// calloc and realloc, so that allocations made inside the C library (formatting, for one)
// are counted too. gAllocations counts every allocation of the whole process; compare it
// before and after the code under test.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> gAllocations{0};

#if !defined(__SANITIZE_ADDRESS__)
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
#endif

namespace counting_alloc {
inline void* take(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* block = std::malloc(size ? size : 1);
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
