// The host stand-in's kernel32: last-error codes, thread locales and the
// conversions between wide characters and code pages, on the C library's
// iconv.
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "winapi.h"

namespace {

// Both values are per thread: a failure or a locale change on one thread is not seen by another.
// The starting locale 1033 must be in kLocales, because CP_THREAD_ACP is resolved through that
// table.
thread_local DWORD lastError = ERROR_SUCCESS;
thread_local LCID threadLocale = 1033;

struct LocaleCodePage {
    LCID locale;
    UINT codePage;
};

// The ANSI code pages of the locales the stand-in knows.
constexpr LocaleCodePage kLocales[] = {
    {1025, 1256}, {1029, 1250}, {1031, 1252}, {1032, 1253}, {1033, 1252}, {1036, 1252},
    {1037, 1255}, {1040, 1252}, {1041, 932},  {1042, 949},  {1045, 1250}, {1049, 1251},
    {1055, 1254}, {2052, 936},  {2057, 1252}, {3082, 1252},
};

// Answers 0 for a locale that is not in the table. SetThreadLocale relies on this to refuse it,
// since 0 passed on to iconvName would read as CP_ACP.
UINT ansiCodePage(LCID locale) {
    for (const auto& entry : kLocales) {
        if (entry.locale == locale) return entry.codePage;
    }
    return 0;
}

// The iconv name of a code page, or an empty string for one it lacks.
std::string iconvName(UINT codePage) {
    switch (codePage) {
    case CP_ACP: return "CP1252";
    // Resolves through the thread's locale and then looks up the result. With locale 1041 the
    // table gives 932, and the second call answers "CP932". The recursion ends there because no
    // table entry is itself CP_THREAD_ACP.
    case CP_THREAD_ACP: return iconvName(ansiCodePage(threadLocale));
    case CP_UTF8: return "UTF-8";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256:
        return "CP" + std::to_string(codePage);
    default: return {};
    }
}

// Owns one iconv conversion descriptor.
class Converter {
public:
    // iconv_open takes the target encoding first. An unsupported pair does not throw, so callers
    // must check valid() before using the descriptor.
    Converter(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Returns 0, the failure result of both conversion functions, so a caller can record the cause and
// return in one statement.
int fail(DWORD code) {
    lastError = code;
    return 0;
}

// Runs `in` through the converter, putting `replacement` in place of any
// input unit it cannot take and stepping `unit` bytes over it. Answers false
// when memory runs out.
bool convertAll(const Converter& converter, const char* in, std::size_t inBytes, std::size_t unit,
                const std::string& replacement, std::string& out) {
    char buffer[4096];
    // iconv takes a non-const pointer to its input pointer, though it does not write to the input
    // bytes.
    auto* input = const_cast<char*>(in);
    std::size_t left = inBytes;
    while (left > 0) {
        char* output = buffer;
        std::size_t room = sizeof buffer;
        // iconv advances the input and output pointers and lowers both counts, even when it stops
        // early. What it produced is therefore appended before the result is examined.
        const std::size_t result = iconv(converter.get(), &input, &left, &output, &room);
        out.append(buffer, static_cast<std::size_t>(output - buffer));
        if (result != static_cast<std::size_t>(-1)) continue;
        // The buffer was full. The next pass starts with an empty one and resumes at the first
        // unconverted input.
        if (errno == E2BIG) continue;
        // The input now points at an invalid sequence (EILSEQ) or one cut off at the end (EINVAL).
        // Skipping at least one byte guarantees progress. With a unit of 1, the UTF-8 bytes 41 FF
        // 42 become A, the replacement, B; with a unit of 2, a lone surrogate is replaced as a
        // whole.
        if (errno == EILSEQ || errno == EINVAL) {
            out += replacement;
            const std::size_t step = left < unit ? left : unit;
            input += step;
            left -= step;
            // Puts the descriptor back in its initial state, so that nothing from the broken
            // sequence affects the next character.
            iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        return false;
    }
    char* output = buffer;
    std::size_t room = sizeof buffer;
    // A null input makes iconv write out what it still holds back, such as a character kept in
    // case a combining mark followed. Without this the end of the text could be lost.
    iconv(converter.get(), nullptr, nullptr, &output, &room);
    out.append(buffer, static_cast<std::size_t>(output - buffer));
    return true;
}

// Counts up to the terminating zero without including it. There is no bound, so the text must be
// terminated.
std::size_t wideLength(LPCWCH wide) {
    std::size_t n = 0;
    while (wide[n] != 0) ++n;
    return n;
}

// Copies the converted bytes to the caller's buffer with the Windows rules:
// size only when there is no buffer, ERROR_INSUFFICIENT_BUFFER when it is short.
template <typename Unit>
int deliver(const std::basic_string<Unit>& converted, Unit* out, int outSize) {
    if (converted.size() > static_cast<std::size_t>(INT_MAX)) return fail(ERROR_INVALID_PARAMETER);
    const int needed = static_cast<int>(converted.size());
    // With size 0 `out` is not touched and may be null.
    if (outSize == 0) return needed;
    if (outSize < needed) {
        // A short buffer still receives as many units as fit, but the result is 0. With 5 units
        // converted and room for 3, three are copied and the last error is
        // ERROR_INSUFFICIENT_BUFFER.
        std::memcpy(out, converted.data(), static_cast<std::size_t>(outSize) * sizeof(Unit));
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(out, converted.data(), converted.size() * sizeof(Unit));
    return needed;
}

}  // namespace

extern "C" {

DWORD GetLastError(void) { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

LCID GetThreadLocale(void) { return threadLocale; }

BOOL SetThreadLocale(LCID locale) {
    // Checked before storing, so threadLocale always has a code page in the table. A refused
    // locale leaves the current one in force.
    if (ansiCodePage(locale) == 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    threadLocale = locale;
    return TRUE;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR out,
                        int outSize, LPCCH defaultChar, LPBOOL usedDefaultChar) {
    // A count of 0 is an error, not an empty conversion, so callers with empty text must handle it
    // themselves, as the hosttext helpers do.
    if (wide == nullptr || wideCount == 0 || wideCount < -1 || outSize < 0 ||
        (outSize > 0 && out == nullptr))
        return fail(ERROR_INVALID_PARAMETER);
    if (flags != 0) return fail(ERROR_INVALID_FLAGS);
    const std::string name = iconvName(codePage);
    if (name.empty()) return fail(ERROR_INVALID_PARAMETER);
    // UTF-8 can represent every valid character, so the default-character arguments are refused
    // for it, as on Windows.
    if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr))
        return fail(ERROR_INVALID_PARAMETER);

    // With -1 the terminating zero is converted too and counted in the result: "AB" gives 3 units.
    // With an explicit count no terminator is added.
    const std::size_t count =
        wideCount == -1 ? wideLength(wide) + 1 : static_cast<std::size_t>(wideCount);
    const bool utf8 = codePage == CP_UTF8;
    // Best fit where the C library knows one; the default character otherwise.
    Converter converter(utf8 ? name : name + "//TRANSLIT", "UTF-16LE");
    if (!converter.valid()) return fail(ERROR_INVALID_PARAMETER);
    // UTF-8 output takes the three bytes of U+FFFD; other code pages take a single byte, `?`
    // unless the caller supplies one.
    const std::string replacement =
        utf8 ? std::string("\xEF\xBF\xBD") : std::string(defaultChar ? defaultChar : "?", 1);

    std::string converted;
    try {
        if (!convertAll(converter, reinterpret_cast<const char*>(wide), count * sizeof(ACHAR),
                        sizeof(ACHAR), replacement, converted))
            return fail(ERROR_NO_UNICODE_TRANSLATION);
    } catch (const std::bad_alloc&) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
    return deliver(converted, out, outSize);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH bytes, int count, LPWSTR out,
                        int outSize) {
    if (bytes == nullptr || count == 0 || count < -1 || outSize < 0 ||
        (outSize > 0 && out == nullptr))
        return fail(ERROR_INVALID_PARAMETER);
    if (flags != 0) return fail(ERROR_INVALID_FLAGS);
    const std::string name = iconvName(codePage);
    if (name.empty()) return fail(ERROR_INVALID_PARAMETER);
    const std::size_t n = count == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(count);

    // Naming the byte order keeps iconv from putting a byte order mark in front of the text.
    Converter converter("UTF-16LE", name);
    if (!converter.valid()) return fail(ERROR_INVALID_PARAMETER);
    std::string converted;
    try {
        // The replacement is U+FFFD already in UTF-16LE byte order, because it is spliced into the
        // raw output. The unit is 1, so a bad sequence is skipped byte by byte.
        if (!convertAll(converter, bytes, n, 1, std::string("\xFD\xFF", 2), converted))
            return fail(ERROR_NO_UNICODE_TRANSLATION);
    } catch (const std::bad_alloc&) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // The converted bytes are regrouped into 16-bit units, so that deliver counts characters and
    // not bytes: 6 bytes become 3 units.
    std::basic_string<ACHAR> wideText(converted.size() / sizeof(ACHAR), ACHAR{});
    std::memcpy(wideText.data(), converted.data(), wideText.size() * sizeof(ACHAR));
    return deliver(wideText, out, outSize);
}

}  // extern "C"
