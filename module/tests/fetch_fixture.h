// What the transfer tests share: the module loaded into a recording host,
// an environment without proxies from outside, and functions for expected
// results.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"
#include "recording_host.h"
#include "winapi.h"

namespace fetch_testing {

using testing_host::LispResult;
using testing_host::Module;
using testing_host::RecordingHost;

// The proxy variables that libcurl reads, cleared for a test (so that a
// proxy set for the machine never takes the tests' loopback traffic) and set
// as the test asks; all are restored when the object goes.
class ProxyEnvironment {
public:
    ProxyEnvironment() {
        for (const char* name : testing_host::kProxyVariables) {
            if (const char* value = std::getenv(name)) saved_[name] = value;
            else saved_[name] = std::nullopt;
            ::unsetenv(name);
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;
    ~ProxyEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

    void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The calling thread's locale for as long as the object lives; the stand-in's
// default (1033, code page 1252) afterwards.
class ThreadLocale {
public:
    explicit ThreadLocale(LCID locale) { ok_ = SetThreadLocale(locale) != 0; }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;
    ~ThreadLocale() { SetThreadLocale(1033); }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// An AutoLISP argument list of any shape, lists included.
class LispArguments {
public:
    LispArguments& string(const std::string& utf8) {
        strings_.push_back(std::make_unique<AcStdString>(testing_host::host(utf8)));
        add(RTSTR).resval.rstring = strings_.back()->data();
        return *this;
    }
    LispArguments& integer(std::int32_t value) {
        add(RTLONG).resval.rlong = value;
        return *this;
    }
    LispArguments& real(double value) {
        add(RTREAL).resval.rreal = value;
        return *this;
    }
    LispArguments& nil() {
        add(RTNIL);
        return *this;
    }
    LispArguments& listBegin() {
        add(RTLB);
        return *this;
    }
    LispArguments& listEnd() {
        add(RTLE);
        return *this;
    }
    resbuf* head() { return elements_.empty() ? nullptr : elements_.front().get(); }

private:
    resbuf& add(short type) {
        auto element = std::make_unique<resbuf>();
        element->rbnext = nullptr;
        element->restype = type;
        element->resval.rlong = 0;
        if (!elements_.empty()) elements_.back()->rbnext = element.get();
        elements_.push_back(std::move(element));
        return *elements_.back();
    }

    std::vector<std::unique_ptr<resbuf>> elements_;
    std::vector<std::unique_ptr<AcStdString>> strings_;
};

// The text SUBR9165 hands back for `body` under the classic locale: one
// character of the same value for each byte before the first zero byte.
inline AcStdString widened(std::string_view body) {
    body = body.substr(0, body.find('\0'));
    AcStdString text;
    text.reserve(body.size());
    for (const char byte : body) text.push_back(static_cast<ACHAR>(static_cast<unsigned char>(byte)));
    return text;
}

// Compares long texts without printing them whole.
inline ::testing::AssertionResult sameText(const AcStdString& actual, const AcStdString& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    auto failure = ::testing::AssertionFailure();
    failure << "texts of " << actual.size() << " and " << expected.size()
            << " characters differ at " << at;
    if (at < actual.size()) failure << "; got U+" << std::hex << unsigned(actual[at]);
    if (at < expected.size()) failure << "; expected U+" << std::hex << unsigned(expected[at]);
    return failure;
}

// A body of `size` bytes without a zero byte, each byte value from 1 to 255.
inline std::string patternBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(1 + i % 255);
    return body;
}

// Names each case of a table after its `name` field.
struct ByName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Prints a case of a table as its name, in test names and messages.
template <typename Case>
    requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The module loaded into a recording host, as the host would run it.
class FetchTest : public ::testing::Test {
protected:
    const Module& module = Module::instance();
    RecordingHost host;
    ProxyEnvironment environment;

    // (SUBR9165 url) with the URL given as UTF-8.
    LispResult fetch(const std::string& url) { return module.call(host, {testing_host::host(url)}); }

    // An invocation with an argument list of any shape.
    LispResult invoke(LispArguments& arguments) {
        host.funCode = 0;
        host.args = arguments.head();
        host.result = {};
        module.send(kInvkSubrMsg, nullptr);
        host.args = nullptr;
        return host.result;
    }
};

}  // namespace fetch_testing
