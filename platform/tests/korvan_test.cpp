// korvan run as a user runs it: loading a module, evaluating calls, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "process.h"

namespace {

using testing_host::runProcess;

struct Case {
    const char* what;
    std::vector<std::string> args;  // after the program name
    int exitCode;
    std::string out;       // expected standard output, exactly
    std::string errPart;   // expected within standard error
    const char* wineDiffers = nullptr;  // why the case cannot hold under Wine
};

class Korvan : public ::testing::TestWithParam<Case> {};

TEST_P(Korvan, RunsAsAUserRunsIt) {
    if (GetParam().wineDiffers != nullptr && testing_host::runningUnderWine())
        GTEST_SKIP() << GetParam().wineDiffers;
    std::vector<std::string> argv = {KORVAN_PATH};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const auto result = runProcess(argv);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_NE(result.err.find(GetParam().errPart), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Korvan,
    ::testing::Values(
        Case{"no arguments", {}, 2, "", "usage: korvan MODULE"},
        Case{"a module that is not there", {"no-such-module.arx"}, 1, "", "cannot load"},
        Case{"a module whose host function is missing", {MISSING_IMPORT_MODULE_PATH}, 1, "",
             MISSING_IMPORT_ERROR,
             "Wine loads the module with a faulting stub for the missing import"},
        Case{"a library that is no module", {KERNEL32_PATH}, 1, "", "is not a module"},
        Case{"loading alone", {VARDEL10_PATH}, 0, "", ""},
        Case{"calls in order", {VARDEL10_PATH, "(SUBR9165)", "(subr9165 1 2.5 nil)"}, 0,
             "nil\nnil\n", ""},
        Case{"a malformed call", {VARDEL10_PATH, "(SUBR9165"}, 1, "", "malformed expression"},
        Case{"an unknown function", {VARDEL10_PATH, "(NOSUCH 1)"}, 1, "",
             "no function definition: NOSUCH"},
        Case{"stops at the first error", {VARDEL10_PATH, "(NOSUCH)", "(SUBR9165)"}, 1, "", "NOSUCH"},
        Case{"an exception from the module", {THROWING_MODULE_PATH, "(boom)"}, 1, "",
             "exception in BOOM: boom"}),
    [](const auto& param) {
        std::string name = param.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A file:// URL needs no server: the body comes back as AutoLISP prints it.
TEST(KorvanFetch, PrintsTheBodyAsAutoLispPrintsAString) {
    const std::string path = ::testing::TempDir() + "korvan_body.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << "say \"hi\"\\\n\t\x1b\x01 caf\xc3\xa9";
    }
    // A Windows path (C:\...) becomes file:///C:/...
    std::string urlPath = path;
    std::replace(urlPath.begin(), urlPath.end(), '\\', '/');
    if (urlPath.front() != '/') urlPath.insert(0, "/");
    const auto result =
        runProcess({KORVAN_PATH, VARDEL10_PATH, "(SUBR9165 \"file://" + urlPath + "\")"});
    std::remove(path.c_str());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Each byte is one character: the two bytes of é print as U+00C3 U+00A9.
    EXPECT_EQ(result.out, "\"say \\\"hi\\\"\\\\\\n\\t\\e\\001 caf\xc3\x83\xc2\xa9\"\n");
}

}  // namespace
