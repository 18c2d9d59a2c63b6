// Runs a program as a user would and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace testing_host {

struct ProcessResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] is the program's path) to its end.
ProcessResult runProcess(const std::vector<std::string>& argv);

// Sets the environment variable `name` of this process to `value`, or
// removes it when `value` is null.
void setEnvironment(const char* name, const char* value);

// The environment variables from which libcurl takes its proxies, cleared by
// tests whose traffic must stay on loopback.
inline constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                                  "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// Whether this program runs under Wine, whose Windows differs from the real
// one in places that some tests must allow for.
bool runningUnderWine();

}  // namespace testing_host
