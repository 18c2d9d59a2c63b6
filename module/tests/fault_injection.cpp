/*
 * Puts itself in front of libcurl's set-up calls and the heap, so that a test can fail or count
 * them. The guard objects just switch state: an atomic flag for curl_easy_init, seen by all
 * threads, and a thread-local limit that allocate() checks for the forms of operator new. The curl
 * functions find the next definition through real() and pass the call on.
 */
#include "fault_injection.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> noEasyHandle{false};
std::atomic<int> globalInits{0};
std::atomic<int> globalCleanups{0};
thread_local std::size_t allocationLimit = SIZE_MAX;

// RTLD_NEXT searches after this executable; an ordinary lookup would find the replacement itself,
// which would then call itself without end.
template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void* allocate(std::size_t size) {
    if (size > allocationLimit) throw std::bad_alloc();
    // As the standard asks of operator new, the handler is called and the request tried again,
    // until a block comes or no handler is installed. A request for zero bytes still needs a
    // block, hence the 1.
    for (;;) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

namespace faults {

NoEasyHandle::NoEasyHandle() { noEasyHandle = true; }
NoEasyHandle::~NoEasyHandle() { noEasyHandle = false; }

// Keeps the outer limit, so nested guards on a thread unwind in order.
AllocationLimit::AllocationLimit(std::size_t limit) : previous_(allocationLimit) {
    allocationLimit = limit;
}
AllocationLimit::~AllocationLimit() { allocationLimit = previous_; }

GlobalCalls globalCalls() { return {globalInits.load(), globalCleanups.load()}; }

}  // namespace faults

extern "C" {

CURL* curl_easy_init(void) {
    static const auto next = real<CURL* (*)(void)>("curl_easy_init");
    if (noEasyHandle) return nullptr;
    return next();
}

CURLcode curl_global_init(long flags) {
    static const auto next = real<CURLcode (*)(long)>("curl_global_init");
    ++globalInits;
    return next(flags);
}

void curl_global_cleanup(void) {
    static const auto next = real<void (*)(void)>("curl_global_cleanup");
    ++globalCleanups;
    next();
}

}  // extern "C"

// The global allocation functions, on malloc and free.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
// The forms of new above take their blocks from malloc, so free fits each form of delete.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
