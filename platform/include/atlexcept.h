// The exception that the string-conversion helpers raise when a conversion
// fails: it carries the failure as an HRESULT.
#pragma once

#include <cstdint>

#include "winapi.h"

inline constexpr HRESULT kHresultOutOfMemory = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT kHresultInvalidArg = static_cast<HRESULT>(0x80070057);

class CAtlException {
public:
    explicit CAtlException(HRESULT hr) noexcept : m_hr(hr) {}
    operator HRESULT() const noexcept { return m_hr; }

    HRESULT m_hr;
};

// The HRESULT of a Win32 error code: 0x80070000 with the code's low 16 bits,
// the code itself when it is 0 or negative.
constexpr HRESULT hresultFromWin32(std::int32_t code) noexcept {
    return code <= 0 ? static_cast<HRESULT>(code)
                     : static_cast<HRESULT>((static_cast<std::uint32_t>(code) & 0xFFFFu) | 0x80070000u);
}

[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }
