// Controls of the host stand-in's acdb18 that the real library does not
// have: they let a host (the stand-in's executable, or a test) see and steer
// what the library does.
#pragma once

#include "acdb18.h"

// Receives every message given to acdbFail.
using Acdb18FailSink = void (*)(const ACHAR* message, void* context);

// Routes acdbFail to `sink`; null restores the default, a line on standard
// error.
ACDB18_API void acdb18SetFailSink(Acdb18FailSink sink, void* context);

// The host's own dynamic linker, which the registry holds under
// "DynamicLinker" from the moment the library is loaded.
ACDB18_API AcRxDynamicLinker* acdb18HostDynamicLinker();
