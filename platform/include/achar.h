// ACHAR: the host's 16-bit character type. Every string that crosses the
// host's interface is a zero-terminated sequence of ACHAR.
#pragma once

#include <cwchar>
#include <string>

#if WCHAR_MAX > 0xFFFF
using ACHAR = char16_t;  // wchar_t is 32 bits wide here
#define ACRX_T(s) u##s
#else
using ACHAR = wchar_t;  // wchar_t is the host's 16-bit unit
#define ACRX_T(s) L##s
#endif

static_assert(sizeof(ACHAR) == 2, "host strings are 16-bit code units");

using AcStdString = std::basic_string<ACHAR>;

// Symbol visibility for the host's own libraries and for modules.
#if defined(_WIN32)
#define HOST_EXPORT __declspec(dllexport)
#define HOST_IMPORT __declspec(dllimport)
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#define HOST_IMPORT __attribute__((visibility("default")))
#endif
