// The entry point of vardel_icons, with the few Windows types it takes. The
// library is built without a Windows SDK, so they are declared here.
#pragma once

#if defined(_WIN32) && defined(_M_IX86)
#define VARDEL_ICONS_WINAPI __stdcall
#else
#define VARDEL_ICONS_WINAPI
#endif

namespace vardel_icons {

using BOOL = int;
using DWORD = unsigned int;  // 32 bits on every target the library is built for
using LPVOID = void*;
using HINSTANCE = struct HINSTANCE__*;

// Reasons the platform gives for calling the entry point.
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

}  // namespace vardel_icons

// Answers 1 (success) to every reason; reads no argument and calls nothing.
extern "C" vardel_icons::BOOL VARDEL_ICONS_WINAPI DllMain(vardel_icons::HINSTANCE instance,
                                                          vardel_icons::DWORD reason,
                                                          vardel_icons::LPVOID reserved);
