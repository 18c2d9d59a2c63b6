// A module whose one AutoLISP function, BOOM, lets an exception out, for
// testing how the host copes.
#include <stdexcept>

#include "aced.h"
#include "arxentry.h"

extern "C" HOST_EXPORT int acrxEntryPoint(int message, void*) {
    if (message == kLoadDwgMsg) acedDefun(ACRX_T("BOOM"), 0);
    if (message == kInvkSubrMsg) throw std::runtime_error("boom");
    return 0;
}
