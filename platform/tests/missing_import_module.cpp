// A module that imports a host function no host offers: it must not load.
#include "aced.h"
#include "arxentry.h"

extern "C" int acedNoSuchFunction(void);

extern "C" HOST_EXPORT int acrxEntryPoint(int, void*) { return acedNoSuchFunction(); }
