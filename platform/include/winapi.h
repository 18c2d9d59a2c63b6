// The Windows calls that the system uses. On Windows they are the real API;
// elsewhere the host stand-in's kernel32 library provides them with the same
// names, types and meanings.
#pragma once

#include "achar.h"

#if defined(_WIN32)

#include <windows.h>

#else

#include <cstdint>

#if defined(KERNEL32_BUILD)
#define KERNEL32_API HOST_EXPORT
#else
#define KERNEL32_API HOST_IMPORT
#endif

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using HRESULT = std::int32_t;
using LCID = DWORD;
using LPCWCH = const ACHAR*;
using LPWSTR = ACHAR*;
using LPCWSTR = const ACHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPCCH = const char*;
using LPBOOL = BOOL*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Code page identifiers.
inline constexpr UINT CP_ACP = 0;         // the system's ANSI code page
inline constexpr UINT CP_THREAD_ACP = 3;  // the calling thread's ANSI code page
inline constexpr UINT CP_UTF8 = 65001;

// System error codes.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

extern "C" {
// The calling thread's last-error code.
KERNEL32_API DWORD GetLastError(void);
KERNEL32_API void SetLastError(DWORD code);

// The calling thread's locale; its ANSI code page is what CP_THREAD_ACP means.
// A new thread starts with 1033 (English, United States: code page 1252).
KERNEL32_API LCID GetThreadLocale(void);
KERNEL32_API BOOL SetThreadLocale(LCID locale);

// Converts `wideCount` characters (-1: up to and with the terminating zero)
// to code page `codePage`. Answers the bytes written, or with `outSize` 0 the
// bytes needed; 0 on failure, with the cause in GetLastError. A character the
// code page cannot represent becomes a best fit or the default character.
KERNEL32_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount,
                                     LPSTR out, int outSize, LPCCH defaultChar,
                                     LPBOOL usedDefaultChar);
// Converts `count` bytes (-1: up to and with the terminating zero) of code
// page `codePage` to wide characters; the counterpart of the above.
KERNEL32_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH bytes, int count,
                                     LPWSTR out, int outSize);
}

#endif
