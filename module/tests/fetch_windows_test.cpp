// SUBR9165 on Windows against loopback servers: what libcurl's defaults make
// of the responses, the URL in the thread's ANSI code page, proxies and
// certificates. The servers run outside the test (fetch_server.py).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "process.h"
#include "recording_host.h"
#include "winapi.h"

using testing_host::LispResult;
using testing_host::Module;
using testing_host::RecordingHost;

namespace {

struct Ports {
    int http = 0;
    int https = 0;
};

Ports serverPorts() {
    Ports ports;
    std::ifstream in(FETCH_SERVER_DIR "/ports");
    in >> ports.http >> ports.https;
    return ports;
}

AcStdString wide(const std::string& ascii) { return AcStdString(ascii.begin(), ascii.end()); }

// Sets an environment variable for one test.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        testing_host::setEnvironment(name_, value.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() { testing_host::setEnvironment(name_, nullptr); }

private:
    const char* name_;
};

// Restores the thread's locale when a test leaves.
class ScopedThreadLocale {
public:
    explicit ScopedThreadLocale(LCID locale) : saved_(GetThreadLocale()) {
        EXPECT_TRUE(SetThreadLocale(locale));
    }
    ScopedThreadLocale(const ScopedThreadLocale&) = delete;
    ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;
    ~ScopedThreadLocale() { SetThreadLocale(saved_); }

private:
    LCID saved_;
};

class Fetch : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy set for the machine must never take the loopback traffic;
        // the test program's own environment is all that changes.
        for (const char* name : testing_host::kProxyVariables) testing_host::setEnvironment(name, nullptr);
        ASSERT_NE(ports.http, 0) << "the loopback servers are not running";
    }

    LispResult fetch(const AcStdString& url) { return module.call(host, {url}); }
    std::string http(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(ports.http) + path;
    }

    const Module& module = Module::instance();
    RecordingHost host;
    const Ports ports = serverPorts();
};

// ---- what comes back -----------------------------------------------------

struct Response {
    const char* path;
    const ACHAR* body;
};

class Body : public Fetch, public ::testing::WithParamInterface<Response> {};

TEST_P(Body, IsHandedBackAsAString) {
    const LispResult result = fetch(wide(http(GetParam().path)));
    ASSERT_TRUE(result.isString());
    EXPECT_EQ(result.text, GetParam().body);
    EXPECT_EQ(result.handedBack, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, Body,
    ::testing::Values(Response{"/hello", ACRX_T("hello, world\n")},
                      Response{"/missing", ACRX_T("no such page")},  // an error page is a result
                      Response{"/redirect", ACRX_T("see /hello")},   // not followed
                      Response{"/empty", ACRX_T("")},
                      Response{"/zero", ACRX_T("before")}),          // up to the first zero byte
    [](const auto& param) { return std::string(param.param.path + 1); });

TEST_F(Fetch, ARefusedConnectionGivesNil) {
    // Nothing listens on port 1 of the loopback.
    const LispResult result = fetch(ACRX_T("http://127.0.0.1:1/"));
    EXPECT_TRUE(result.isNil());
    EXPECT_EQ(result.handedBack, 1);
}

TEST_F(Fetch, TakesTheProxyFromTheEnvironment) {
    const ScopedEnvironment proxy("http_proxy", http(""));
    const LispResult result = fetch(ACRX_T("http://vardel.invalid/page"));
    ASSERT_TRUE(result.isString());
    EXPECT_EQ(result.text, ACRX_T("proxied http://vardel.invalid/page"));
}

TEST_F(Fetch, AnUntrustedCertificateGivesNil) {
    if (testing_host::runningUnderWine())
        GTEST_SKIP() << "Wine's Schannel accepts any server certificate under automatic validation";
    const std::string url = "https://127.0.0.1:" + std::to_string(ports.https) + "/hello";
    const LispResult result = fetch(wide(url));
    EXPECT_TRUE(result.isNil());
    EXPECT_EQ(result.handedBack, 1);
}

// ---- the URL in the thread's ANSI code page --------------------------------

struct Narrowing {
    LCID locale;
    const ACHAR* text;  // put into the URL's path
    const char* bytes;  // what the server receives for it, in hex
};

class ThreadCodePage : public Fetch, public ::testing::WithParamInterface<Narrowing> {};

TEST_P(ThreadCodePage, GivesTheBytesOfTheUrl) {
    const ScopedThreadLocale locale(GetParam().locale);
    const LispResult result = fetch(wide(http("/bytes/")) + GetParam().text);
    ASSERT_TRUE(result.isString());
    EXPECT_EQ(result.text, wide(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, ThreadCodePage,
    ::testing::Values(Narrowing{1033, ACRX_T("caf\u00e9\u20ac"), "636166e980"},  // 1252: é, €
                      Narrowing{1049, ACRX_T("\u0436"), "e6"},                   // 1251: ж
                      Narrowing{1041, ACRX_T("\u65e5"), "93fa"},                 // 932: 日
                      Narrowing{1033, ACRX_T("\u65e5"), "3f"}),  // not in 1252: the default character
    [](const auto& param) { return "case" + std::to_string(param.index); });

}  // namespace
