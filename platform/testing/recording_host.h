// A host for tests: it loads a module as the CAD host does, answers the
// module's calls as a test tells it to, and records every call it receives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acdb18.h"
#include "aced.h"
#include "arxentry.h"
#include "dynlib.h"
#include "lisp.h"

namespace testing_host {

// What an AutoLISP call handed back to its caller.
struct LispResult {
    enum class Kind { None, Nil, String };
    Kind kind = Kind::None;
    AcStdString text;
    int handedBack = 0;  // acedRetStr and acedRetNil calls made

    bool isNil() const { return kind == Kind::Nil; }
    bool isString() const { return kind == Kind::String; }
};

// A dynamic linker that records its requests and answers as told.
class RecordingLinker : public AcRxDynamicLinker {
public:
    bool unlockApplication(void* appId) const override;
    bool registerAppMDIAware(void* appId) const override;

    bool unlockAnswer = true;
    bool mdiAnswer = true;
};

// Everything the module asked of the host, in order.
struct Event {
    std::string call;  // "acedDefun", "acedGetFunCode", "unlockApplication", ...
    std::string text;  // the name or message given, as UTF-8
    std::intptr_t number = 0;  // the function code or the application handle

    bool operator==(const Event&) const = default;
};

// The host's side of the AutoLISP interface and of acdb18, for one test.
class RecordingHost {
public:
    RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;
    ~RecordingHost();

    // Answers that the host gives the module.
    int defunAnswer = RTNORM;
    int funCode = 0;
    resbuf* args = nullptr;

    std::vector<Event> events;
    LispResult result;
    RecordingLinker linker;

    // Puts `object` (null: nothing) under "DynamicLinker" for this test.
    void setRegistryLinker(AcRxObject* object);

    // The current host, or null outside a test.
    static RecordingHost* current();

private:
    AcRxObject* savedLinker_;
};

// The built vardel10.arx, loaded once for the test program.
class Module {
public:
    static Module& instance();

    int send(int message, void* appId) const { return entryPoint_(message, appId); }
    std::uint32_t apiVersion() const { return apiVersion_(); }
    const std::string& path() const { return path_; }

    // Invokes the module's function with code `code` with `values` as its
    // arguments, as the host does on message 5, and answers what it handed back.
    LispResult call(RecordingHost& host, const std::vector<korvan::Value>& values,
                    int code = 0) const;

private:
    Module();
    std::string path_;
    std::unique_ptr<DynamicLibrary> library_;
    AcRxEntryPointFn entryPoint_ = nullptr;
    AcRxGetApiVersionFn apiVersion_ = nullptr;
};

// Convenience for tests: host text from a UTF-8 literal, and back.
AcStdString host(const std::string& utf8);
std::string utf8(const AcStdString& text);

}  // namespace testing_host
