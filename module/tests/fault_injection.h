// Faults that the transfer tests provoke in the loaded module without
// touching it. This executable defines curl_easy_init, curl_global_init,
// curl_global_cleanup and the global operator new and delete itself and
// exports them; the dynamic linker looks in the executable first, so the
// module's calls reach these, which pass on to the real ones unless a fault
// is switched on.
#pragma once

#include <cstddef>

namespace faults {

// While it lives, curl_easy_init answers null, as when libcurl cannot make
// an easy handle.
class NoEasyHandle {
public:
    NoEasyHandle();
    NoEasyHandle(const NoEasyHandle&) = delete;
    NoEasyHandle& operator=(const NoEasyHandle&) = delete;
    ~NoEasyHandle();
};

// While it lives, operator new fails with std::bad_alloc for any request of
// more than `limit` bytes made on the constructing thread; other threads
// (the servers') are not affected.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t limit);
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
    ~AllocationLimit();

private:
    std::size_t previous_;
};

// How often the process has called curl_global_init and curl_global_cleanup.
struct GlobalCalls {
    int inits = 0;
    int cleanups = 0;
};
GlobalCalls globalCalls();

}  // namespace faults
