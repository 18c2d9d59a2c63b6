// The module's entry point: the host drives the module through it.
#include "acdb18.h"
#include "arxentry.h"
#include "lisp_table.h"

namespace {

// The host's dynamic linker as the system registry holds it, or null when
// the registry holds nothing under "DynamicLinker" or an object of another
// class.
AcRxDynamicLinker* findDynamicLinker() {
    AcRxObject* object = acrxSysRegistry()->at(ACRX_T("DynamicLinker"));
    if (object == nullptr) return nullptr;
    const AcRxClass* cls = object->isA();
    if (cls == nullptr || !cls->isDerivedFrom(AcRxDynamicLinker::desc())) return nullptr;
    return static_cast<AcRxDynamicLinker*>(object);
}

// Lets the host unload the module and keep several drawings open with it.
// The linker is looked up afresh for each request; their answers are not used.
void initialise(void* appId) {
    if (AcRxDynamicLinker* linker = findDynamicLinker()) linker->unlockApplication(appId);
    if (AcRxDynamicLinker* linker = findDynamicLinker()) linker->registerAppMDIAware(appId);
}

}  // namespace

extern "C" int acrxEntryPoint(int message, void* appId) {
    switch (message) {
    case kInitAppMsg: initialise(appId); break;
    case kLoadDwgMsg: registerLispFunctions(); break;
    case kInvkSubrMsg: dispatchLispFunction(); break;
    default: break;
    }
    return 0;
}
