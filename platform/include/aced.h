// The host's AutoLISP external-function interface. The host executable
// exports these functions; a module leaves them undefined and binds them from
// the process that loads it.
#pragma once

#include <cstdint>

#include "achar.h"

// Result and type codes of the AutoLISP interface.
enum : short {
    RTNONE = 5000,  // no value
    RTREAL = 5001,  // real number
    RTSHORT = 5003,  // 16-bit integer
    RTSTR = 5005,   // string
    RTLONG = 5010,  // 32-bit integer
    RTLB = 5016,    // list begin
    RTLE = 5017,    // list end
    RTNIL = 5019,   // nil
    RTT = 5021,     // T
    RTNORM = 5100,  // normal completion
    RTERROR = -5001,
};

// One element of an AutoLISP argument list: link, type code, 8-byte value.
union ResultValue {
    double rreal;
    short rint;
    std::int32_t rlong;
    ACHAR* rstring;
};
static_assert(sizeof(ResultValue) == 8, "the value of an argument is 8 bytes wide");

struct resbuf {
    resbuf* rbnext;
    short restype;
    ResultValue resval;
};

#if defined(KORVAN_BUILD)
#define ACED_API HOST_EXPORT
#else
#define ACED_API HOST_IMPORT
#endif

extern "C" {
// Registers an AutoLISP function name under a function code. 0 on failure.
ACED_API int acedDefun(const ACHAR* name, short code);
// The function code of the AutoLISP function being invoked.
ACED_API int acedGetFunCode(void);
// The first element of the invoked call's argument list (null for none).
ACED_API resbuf* acedGetArgs(void);
// Hands a string result to the AutoLISP caller; the host copies it.
ACED_API int acedRetStr(const ACHAR* text);
// Hands nil to the AutoLISP caller.
ACED_API int acedRetNil(void);
}
