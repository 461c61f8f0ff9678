// The replaced global operator new and delete: malloc and free underneath,
// so that the sanitizers still see every block and LeakSanitizer reports
// what a failed call leaves behind.
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace AllocationFailure {

namespace {
// Constant-initialized, so allocations made while other static objects are still being constructed
// already find the allocator disarmed. None of this state is atomic or locked.
bool armed = false;
Mode failMode = Mode::OnlyTheKth;
std::size_t failAt = 0;
std::size_t attempts = 0;

// Counts one allocation; true when it is to fail.
bool NextFails() {
    // Disarmed allocations leave the count alone, so test setup and checks between sweeps do not
    // shift k.
    if (!armed) return false;
    ++attempts;
    // With failAt 3, OnlyTheKth fails attempt 3 and lets attempt 4 through, while FromTheKthOn
    // fails 3, 4 and all later ones.
    return failMode == Mode::OnlyTheKth ? attempts == failAt : attempts >= failAt;
}

void* Allocate(std::size_t size) {
    // Thrown before malloc runs, so a simulated failure has no block to release.
    if (NextFails()) throw std::bad_alloc();
    // malloc(0) may return null, which the check below would mistake for exhausted memory;
    // operator new must return a non-null pointer even for size 0.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (NextFails()) throw std::bad_alloc();
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    // For example, 100 bytes at alignment 64 round up to 128. Size 0 rounds to 0, so one alignment
    // unit is requested instead.
    void* block = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
} // namespace

// k counts from 1. Each call restarts the count, so sweeps do not affect one another.
void Arm(std::size_t k, Mode mode) {
    failMode = mode;
    failAt = k;
    attempts = 0;
    armed = true;
}

// The count includes attempts that failed; a result below k means the failure point was never
// reached.
std::size_t Disarm() {
    armed = false;
    return attempts;
}

} // namespace AllocationFailure

using AllocationFailure::Allocate;
using AllocationFailure::AllocateAligned;

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }

// The exception has to be caught here, since one escaping a noexcept function ends the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

// free accepts blocks from both malloc and aligned_alloc, as well as null, so every delete form
// can ignore size and alignment.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
// The nothrow forms run when a constructor throws inside a nothrow new expression.
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
