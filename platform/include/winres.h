// The Windows calls that read a library's resources: a library is mapped as
// a data file and its resources are looked up by type and name. On Windows
// they are the real API; elsewhere the host stand-in's winres library provides
// them with the same names, types and meanings, for PE images of any machine.
// Failures set the calling thread's last-error code (winapi.h).
#pragma once

#include "winapi.h"

#if defined(_WIN32)

#include <windows.h>

#else

#include <cstdint>

#if defined(WINRES_BUILD)
#define WINRES_API HOST_EXPORT
#else
#define WINRES_API HOST_IMPORT
#endif

using WORD = std::uint16_t;
using ULONG_PTR = std::uintptr_t;
using LPVOID = void*;
using HANDLE = void*;
using HGLOBAL = HANDLE;
using HINSTANCE = struct HINSTANCE__*;
using HMODULE = HINSTANCE;
using HRSRC = struct HRSRC__*;

// LoadLibraryExW: map the file as data; none of its code is run.
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;

// A resource type or name is a string or a 16-bit number carried in the
// pointer itself.
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

// Standard resource types.
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

extern "C" {
// Maps the library `fileName` as a data file. `file` must be null and
// `flags` LOAD_LIBRARY_AS_DATAFILE: the stand-in runs no code of a library, so
// a load for execution fails with ERROR_BAD_EXE_FORMAT, as a 32-bit library's
// does in a 64-bit process. A file that is not a PE image fails the same way;
// a missing one with ERROR_MOD_NOT_FOUND. Every call gives a handle of its own.
WINRES_API HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);

// Finds the resource of type `type` and name `name`, each a string (case does
// not matter; "#123" means the number 123) or a MAKEINTRESOURCEW number. Of
// the resource's languages it takes the neutral one, else the calling
// thread's, else English (United States), else the first. Fails with
// ERROR_RESOURCE_DATA_NOT_FOUND (no resources), ERROR_RESOURCE_TYPE_NOT_FOUND,
// ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_RESOURCE_LANG_NOT_FOUND, and with
// ERROR_BAD_EXE_FORMAT where the resource tree or the data it leads to does not
// lie within the file.
WINRES_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);

// The size of the resource in bytes; 0 on failure.
WINRES_API DWORD SizeofResource(HMODULE module, HRSRC resource);

// A handle to the resource's bytes, which stay valid until FreeLibrary.
WINRES_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);

// The address of the first byte of a loaded resource.
WINRES_API LPVOID LockResource(HGLOBAL data);

// Unmaps the library; its handle and resources become invalid.
WINRES_API BOOL FreeLibrary(HMODULE module);
}

#endif
