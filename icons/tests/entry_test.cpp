// The library's entry point, compiled for this machine from the same source.
#include <gtest/gtest.h>

#include <cstdint>

#include "dllmain.h"

namespace {

using namespace vardel_icons;

// Through a load's life: process attach, threads coming and going, process
// detach, then a second load. The handle and the reserved pointer point at
// nothing, so reading either would fault.
TEST(DllMainTest, AnswersOneToEveryReasonAndReadsNoArgument) {
    const auto instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x10});
    const auto staticLoad = reinterpret_cast<LPVOID>(std::uintptr_t{0x20});
    struct Call {
        DWORD reason;
        LPVOID reserved;
    };
    const Call life[] = {
        {DLL_PROCESS_ATTACH, staticLoad}, {DLL_THREAD_ATTACH, nullptr},
        {DLL_THREAD_ATTACH, nullptr},     {DLL_THREAD_DETACH, nullptr},
        {DLL_THREAD_DETACH, nullptr},     {DLL_PROCESS_DETACH, staticLoad},
        {DLL_PROCESS_ATTACH, nullptr},    {DLL_PROCESS_DETACH, nullptr},
    };
    for (const Call& call : life) {
        SCOPED_TRACE(call.reason);
        EXPECT_EQ(DllMain(instance, call.reason, call.reserved), 1);
        EXPECT_EQ(DllMain(nullptr, call.reason, call.reserved), 1);
    }
}

}  // namespace
