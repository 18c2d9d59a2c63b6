// The SDK's answer to the host's query of a module's API version, linked
// into every module.
#include "arxentry.h"

extern "C" std::uint32_t acrxGetApiVersion(void) { return kArxApiVersion; }
