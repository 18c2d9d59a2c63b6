// The body of a response as the host text that SUBR9165 hands back. A
// header of its own so that the benchmark can time it alone.
#pragma once

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <locale>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "achar.h"

// The body as host text: each byte up to the first zero becomes one
// character, widened by the global locale's character-type facet. A byte the
// facet has no character for becomes the character of the same value, so the
// bytes stay recoverable. When memory runs out the text stops where it got to.
inline AcStdString widenBody(std::string_view body) {
    body = body.substr(0, body.find('\0'));

    const auto& facet = std::use_facet<std::ctype<wchar_t>>(std::locale());
    ACHAR table[256];
    for (int byte = 0; byte < 256; ++byte) {
        const wchar_t wide = facet.widen(static_cast<char>(byte));
        table[byte] = wide == static_cast<wchar_t>(WEOF) ? static_cast<ACHAR>(byte)
                                                         : static_cast<ACHAR>(wide);
    }

    AcStdString text;
    try {
        text.reserve(body.size());
    } catch (const std::bad_alloc&) {
    }
    try {
        ACHAR chunk[4096];
        for (std::size_t at = 0; at < body.size(); at += std::size(chunk)) {
            const std::size_t n = std::min(std::size(chunk), body.size() - at);
            for (std::size_t i = 0; i < n; ++i)
                chunk[i] = table[static_cast<unsigned char>(body[at + i])];
            text.append(chunk, n);
        }
    } catch (const std::bad_alloc&) {
        // the text built so far is the result
    } catch (const std::length_error&) {
    }
    return text;
}

