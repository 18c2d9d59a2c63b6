// UTF-8 views of host strings, for the stand-in's console output and command
// line. Both directions go through the platform's code-page conversion.
#pragma once

#include <string>
#include <string_view>

#include "achar.h"
#include "winapi.h"

namespace hosttext {

// The UTF-8 form of `text`; a lone surrogate becomes U+FFFD.
inline std::string toUtf8(std::basic_string_view<ACHAR> text) {
    if (text.empty()) return {};
    const int count = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), count, out.data(), size, nullptr, nullptr);
    return out;
}

// The host string for UTF-8 `text`; an invalid sequence becomes U+FFFD.
inline AcStdString fromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int count = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), count, nullptr, 0);
    AcStdString out(static_cast<std::size_t>(size > 0 ? size : 0), ACHAR{});
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), count, out.data(), size);
    return out;
}

}  // namespace hosttext
