// The module entry protocol: the host drives a module through acrxEntryPoint
// and asks it for its API version through acrxGetApiVersion.
#pragma once

#include <cstdint>

#include "achar.h"

// The life-cycle messages that a module acts on.
enum AcRxAppMsgCode : int {
    kInitAppMsg = 1,   // the module was loaded and is to initialise itself
    kLoadDwgMsg = 3,   // a drawing was loaded
    kInvkSubrMsg = 5,  // AutoLISP code invoked one of the module's functions
};

// The API version word of this host generation: 18 in the upper 16 bits.
inline constexpr std::uint32_t kArxApiVersion = 0x00120000;

#if defined(ARX_MODULE_BUILD)
#define ARX_ENTRY HOST_EXPORT
#else
#define ARX_ENTRY
#endif

extern "C" {
// Receives the host's messages; `appId` is the application handle with
// kInitAppMsg and unread otherwise. Answers 0 for success.
ARX_ENTRY int acrxEntryPoint(int message, void* appId);
// Answers the module's API version; the code comes from the host's SDK.
ARX_ENTRY std::uint32_t acrxGetApiVersion(void);
}

using AcRxEntryPointFn = int (*)(int, void*);
using AcRxGetApiVersionFn = std::uint32_t (*)();
