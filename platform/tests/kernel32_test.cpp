// The stand-in's code-page conversion keeps the Windows contract that the
// module relies on.
#include <gtest/gtest.h>

#include <string>

#include "winapi.h"

namespace {

// Restores the thread's locale when a test leaves.
class ThreadLocale {
public:
    // The old locale is read in the initializer, before the body replaces it; otherwise the
    // destructor would restore the new one.
    explicit ThreadLocale(LCID locale) : saved_(GetThreadLocale()) { SetThreadLocale(locale); }
    ~ThreadLocale() { SetThreadLocale(saved_); }

private:
    LCID saved_;
};

std::string toThreadAnsi(const AcStdString& text) {
    const int n = static_cast<int>(text.size()) + 1;
    std::string out(static_cast<std::size_t>(4 * n), '\x7f');
    const int written =
        WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), n, out.data(), 4 * n, nullptr, nullptr);
    EXPECT_GT(written, 0) << "error " << GetLastError();
    out.resize(static_cast<std::size_t>(written > 0 ? written : 0));
    return out;
}

struct Case {
    LCID locale;
    AcStdString wide;
    std::string bytes;  // terminator included
};

class ThreadAnsiCodePage : public ::testing::TestWithParam<Case> {};

TEST_P(ThreadAnsiCodePage, ConvertsWithTheTerminator) {
    const ThreadLocale locale(GetParam().locale);
    EXPECT_EQ(toThreadAnsi(GetParam().wide), GetParam().bytes);
}

// The expected bytes are built with an explicit length, since a std::string made from a bare
// literal would stop at the zero: five characters of "café€" and the terminator make 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadAnsiCodePage,
    ::testing::Values(
        Case{1033, ACRX_T("http://h/a"), std::string("http://h/a\0", 11)},
        Case{1033, ACRX_T("caf\u00e9\u20ac"), std::string("caf\xe9\x80\0", 6)},  // 1252: é, €
        Case{1049, ACRX_T("\u0436\u20ac"), std::string("\xe6\x88\0", 3)},      // 1251: ж, €
        Case{1041, ACRX_T("\u65e5"), std::string("\x93\xfa\0", 3)},             // 932: 日
        Case{1033, ACRX_T("\u65e5"), std::string("?\0", 2)},                    // no 日 in 1252
        Case{1033, AcStdString(1, ACHAR(0xd800)), std::string("?\0", 2)}),  // lone surrogate
    [](const auto& param) { return "case" + std::to_string(param.index); });

TEST(WideCharToMultiByte, SubstitutesWithoutFailing) {
    // é has no place in 1251: a best fit or the default character stands in.
    const ThreadLocale locale(1049);
    const std::string bytes = toThreadAnsi(ACRX_T("\u00e9"));
    // One substitute byte and the terminator. The check is fatal because the next line indexes the
    // string.
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_TRUE(bytes[0] == 'e' || bytes[0] == '?') << int(bytes[0]);
}

// A buffer size of 0 asks only for the length. With an explicit count of 4, "abc" and its
// terminator need 4 bytes; with -1 the terminator is found and counted, so the three UTF-8 bytes
// of 日 also make 4.
TEST(WideCharToMultiByte, AnswersTheSizeNeededWithoutABuffer) {
    EXPECT_EQ(WideCharToMultiByte(CP_THREAD_ACP, 0, ACRX_T("abc"), 4, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, ACRX_T("\u65e5"), -1, nullptr, 0, nullptr, nullptr), 4);
}

TEST(WideCharToMultiByte, ReportsAShortBuffer) {
    char out[2];
    // Cleared first, so that the code read below can only come from this call, which needs 4 bytes
    // and is offered 2.
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_THREAD_ACP, 0, ACRX_T("abc"), 4, out, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(WideCharToMultiByte, RejectsBadArguments) {
    char out[8];
    // Each row spoils one argument and keeps the others valid: null text, zero count, negative
    // size, an unsupported flag, an unknown code page.
    struct Bad {
        UINT codePage;
        DWORD flags;
        const ACHAR* wide;
        int count;
        int size;
        DWORD error;
    } cases[] = {
        {CP_THREAD_ACP, 0, nullptr, 1, 8, ERROR_INVALID_PARAMETER},
        {CP_THREAD_ACP, 0, ACRX_T("a"), 0, 8, ERROR_INVALID_PARAMETER},
        {CP_THREAD_ACP, 0, ACRX_T("a"), 2, -1, ERROR_INVALID_PARAMETER},
        {CP_THREAD_ACP, 0x8000, ACRX_T("a"), 2, 8, ERROR_INVALID_FLAGS},
        {12345, 0, ACRX_T("a"), 2, 8, ERROR_INVALID_PARAMETER},
    };
    for (const Bad& c : cases) {
        // Most rows expect the same code, so one left over from the row before would hide a call
        // that sets none.
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(c.codePage, c.flags, c.wide, c.count, out, c.size, nullptr,
                                      nullptr),
                  0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(ThreadLocale, IsPerThreadAndRejectsUnknownLocales) {
    // Holds only while other tests on this thread put the locale back, as the ThreadLocale guard
    // does. A refused locale must leave the current one in force.
    EXPECT_EQ(GetThreadLocale(), 1033u);
    EXPECT_FALSE(SetThreadLocale(4242));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetThreadLocale(), 1033u);
}

TEST(MultiByteToWideChar, ReadsUtf8) {
    ACHAR out[4] = {};
    // The three bytes are passed without a terminator, so the answer is 1 unit and not 2.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xe6\x97\xa5", 3, out, 4), 1);
    EXPECT_EQ(out[0], u'\u65e5');
}

}  // namespace
