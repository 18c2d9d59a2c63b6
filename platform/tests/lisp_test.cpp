// The stand-in host's reader of AutoLISP calls and its printer of results.
#include <gtest/gtest.h>

#include "hosttext.h"
#include "lisp.h"

namespace {

using korvan::Nil;
using korvan::Value;

// `name` is the upper-case form that the reader answers, whatever the case in `source`: "subr9165"
// is expected as SUBR9165.
struct ReadCase {
    const char* source;
    const char* name;
    std::vector<Value> args;
};

class ReadCall : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCall, ReadsNameAndArguments) {
    std::string error;
    const auto call = korvan::readCall(GetParam().source, error);
    // Fatal, because the lines below dereference `call`.
    ASSERT_TRUE(call) << error;
    EXPECT_EQ(call->name, GetParam().name);
    EXPECT_EQ(call->args, GetParam().args);
}

// The type of each argument counts as well as its value: 1 reads as a 32-bit integer, .5 as a
// real, and nil in either case as Nil. In strings \101 is octal for 65, "A", and the two UTF-8
// bytes of é become one character. The expected literal is split after \x1b because the "A" would
// otherwise join the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCall,
    ::testing::Values(
        ReadCase{"(SUBR9165)", "SUBR9165", {}},
        ReadCase{"  ( subr9165   \"http://h/\" ) ", "SUBR9165", {Value{AcStdString(ACRX_T("http://h/"))}}},
        ReadCase{"(f 1 -2 2.5 .5 nil NIL)", "F",
                 {Value{std::int32_t{1}}, Value{std::int32_t{-2}}, Value{2.5}, Value{0.5},
                  Value{Nil{}}, Value{Nil{}}}},
        ReadCase{R"((f "a\"b\\c\n\t\e\101"))", "F",
                 {Value{AcStdString(ACRX_T("a\"b\\c\n\t\x1b" "A"))}}},
        ReadCase{"(f \"\xc3\xa9\")", "F", {Value{AcStdString(ACRX_T("\u00e9"))}}}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

// Among these are a nested call, text after the closing parenthesis, a number running into a
// letter and an integer beyond 32 bits. Each must also leave a message in `error`.
TEST(ReadCall, RejectsWhatItCannotRead) {
    for (const char* source : {"", "SUBR9165", "(", "(f", "(f \"open)", "(f (g))", "(f) x",
                               "(f 1x)", "(f 99999999999)", "()"}) {
        std::string error;
        EXPECT_FALSE(korvan::readCall(source, error)) << source;
        EXPECT_FALSE(error.empty()) << source;
    }
}

// Control characters without a short escape print as three octal digits, so 0x7f, which is 127,
// gives \177. Characters such as é are not escaped but come out as UTF-8.
TEST(PrintString, EscapesAsAutoLispPrints) {
    struct Case {
        AcStdString text;
        std::string printed;
    } cases[] = {
        {ACRX_T(""), "\"\""},
        {ACRX_T("plain"), "\"plain\""},
        {ACRX_T("q\"b\\n\nr\rt\te\x1b"), R"("q\"b\\n\nr\rt\te\e")"},
        {AcStdString(1, ACHAR{1}) + ACRX_T("\x7f"), R"("\001\177")"},
        {ACRX_T("\u00e9\u00ff"), "\"\xc3\xa9\xc3\xbf\""},
    };
    for (const Case& c : cases) EXPECT_EQ(korvan::printString(c.text), c.printed);
}

TEST(ArgumentList, LinksElementsInOrderWithTheirTypes) {
    korvan::ArgumentList list({Value{AcStdString(ACRX_T("u"))}, Value{std::int32_t{7}}, Value{1.5},
                               Value{Nil{}}});
    const resbuf* rb = list.head();
    ASSERT_NE(rb, nullptr);
    // The type code tells which member of `resval` holds the value, so it is checked before the
    // member is read.
    EXPECT_EQ(rb->restype, RTSTR);
    EXPECT_EQ(AcStdString(rb->resval.rstring), ACRX_T("u"));
    rb = rb->rbnext;
    EXPECT_EQ(rb->restype, RTLONG);
    EXPECT_EQ(rb->resval.rlong, 7);
    rb = rb->rbnext;
    EXPECT_EQ(rb->restype, RTREAL);
    EXPECT_EQ(rb->resval.rreal, 1.5);
    rb = rb->rbnext;
    // A nil argument has a node of its own; the end of the list is marked by a null `rbnext`, and
    // a list without arguments has a null head.
    EXPECT_EQ(rb->restype, RTNIL);
    EXPECT_EQ(rb->rbnext, nullptr);
    EXPECT_EQ(korvan::ArgumentList({}).head(), nullptr);
}

}  // namespace
