// The body of a response as the host text that SUBR9165 hands back. A
// header of its own so that the benchmark can time it alone.
#pragma once

#include <cwchar>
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
//
// The facet is asked once per call for all 256 byte values. Where every byte
// widens to itself, as under the classic locale, whole blocks are widened by
// plain zero extension, which the compiler vectorises; the text is the same.
inline AcStdString widenBody(std::string_view body) {
    body = body.substr(0, body.find('\0'));

    const auto& facet = std::use_facet<std::ctype<wchar_t>>(std::locale());
    ACHAR table[256];
    bool identity = true;
    for (int byte = 0; byte < 256; ++byte) {
        const wchar_t wide = facet.widen(static_cast<char>(byte));
        table[byte] = wide == static_cast<wchar_t>(WEOF) ? static_cast<ACHAR>(byte)
                                                         : static_cast<ACHAR>(wide);
        identity = identity && table[byte] == byte;
    }

    AcStdString text;
    try {
        text.reserve(body.size());
    } catch (const std::bad_alloc&) {
    }
    try {
        constexpr std::size_t kBlock = 4096;
        ACHAR block[kBlock];
        const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
        std::size_t at = 0;
        for (; body.size() - at >= kBlock; at += kBlock) {
            if (identity) {
                for (std::size_t i = 0; i < kBlock; ++i) block[i] = bytes[at + i];
            } else {
                for (std::size_t i = 0; i < kBlock; ++i) block[i] = table[bytes[at + i]];
            }
            text.append(block, kBlock);
        }
        const std::size_t rest = body.size() - at;
        for (std::size_t i = 0; i < rest; ++i) block[i] = table[bytes[at + i]];
        text.append(block, rest);
    } catch (const std::bad_alloc&) {
        // the text built so far is the result
    } catch (const std::length_error&) {
    }
    return text;
}
