// The module's AutoLISP function table, with its registration and dispatch.
#pragma once

#include "aced.h"

// Runs one AutoLISP call: takes what it needs from the argument list (null
// for a call without arguments), hands its result to the caller through the
// host, and returns a host status (RTNORM for normal completion).
using LispFunctionHandler = int (*)(resbuf* args);

struct LispFunctionEntry {
    const ACHAR* name;            // as AutoLISP code calls the function
    LispFunctionHandler handler;
};

// Registers every entry with the host; an entry's index is its function code.
void registerLispFunctions();

// Runs the handler of the function that AutoLISP code invoked.
void dispatchLispFunction();
