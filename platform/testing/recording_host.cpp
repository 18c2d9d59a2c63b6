/*
 * Plays the CAD host for a module under test. One RecordingHost at a time is current, through a
 * file-wide pointer; while it lives, the linker in the system registry, the acdb18 failure sink
 * and the exported AutoLISP functions append to its events, and answers come from its fields.
 * Module loads the library once and drives its entry point, and the module's calls back into the
 * functions below fill the host's result.
 */
#include "recording_host.h"

#include <stdexcept>

#include "acdb18_standin.h"
#include "hosttext.h"

namespace testing_host {

namespace {

RecordingHost* currentHost = nullptr;

void record(const char* call, std::string text = {}, std::intptr_t number = 0) {
    // A call that arrives while no host is current leaves no event.
    if (currentHost != nullptr) currentHost->events.push_back({call, std::move(text), number});
}

void recordFail(const ACHAR* message, void*) {
    record("acdbFail", hosttext::toUtf8(message ? message : ACRX_T("")));
}

}  // namespace

bool RecordingLinker::unlockApplication(void* appId) const {
    record("unlockApplication", {}, reinterpret_cast<std::intptr_t>(appId));
    return unlockAnswer;
}

bool RecordingLinker::registerAppMDIAware(void* appId) const {
    record("registerAppMDIAware", {}, reinterpret_cast<std::intptr_t>(appId));
    return mdiAnswer;
}

RecordingHost::RecordingHost() : savedLinker_(acrxSysRegistry()->at(ACRX_T("DynamicLinker"))) {
    // Checked before anything is installed, so a refused second host leaves the first in place:
    // the destructor does not run for an object whose constructor threw.
    if (currentHost != nullptr) throw std::logic_error("one recording host at a time");
    currentHost = this;
    acrxSysRegistry()->atPut(ACRX_T("DynamicLinker"), &linker);
    acdb18SetFailSink(recordFail, nullptr);
}

RecordingHost::~RecordingHost() {
    acdb18SetFailSink(nullptr, nullptr);
    // Puts back the entry found at construction, even after setRegistryLinker. Otherwise the
    // registry would keep a pointer to `linker`, which dies with this object.
    acrxSysRegistry()->atPut(ACRX_T("DynamicLinker"), savedLinker_);
    currentHost = nullptr;
}

void RecordingHost::setRegistryLinker(AcRxObject* object) {
    acrxSysRegistry()->atPut(ACRX_T("DynamicLinker"), object);
}

RecordingHost* RecordingHost::current() { return currentHost; }

Module& Module::instance() {
    // Loaded on first use. If the constructor throws, the next call tries again.
    static Module module;
    return module;
}

Module::Module() : path_(VARDEL10_MODULE_PATH) {
    std::string error;
    library_ = DynamicLibrary::open(path_, error);
    if (!library_) throw std::runtime_error("cannot load " + path_ + ": " + error);
    entryPoint_ = reinterpret_cast<AcRxEntryPointFn>(library_->symbol("acrxEntryPoint"));
    apiVersion_ = reinterpret_cast<AcRxGetApiVersionFn>(library_->symbol("acrxGetApiVersion"));
    if (entryPoint_ == nullptr || apiVersion_ == nullptr)
        throw std::runtime_error(path_ + " lacks its exports");
}

LispResult Module::call(RecordingHost& hostState, const std::vector<korvan::Value>& values,
                        int code) const {
    korvan::ArgumentList list(values);
    hostState.funCode = code;
    hostState.args = list.head();
    // Starting afresh makes `handedBack` count this call's answers alone; the kind stays None if
    // the module hands nothing back.
    hostState.result = {};
    send(kInvkSubrMsg, nullptr);
    // The arguments are lent for one call only, since `list` goes when this function returns.
    hostState.args = nullptr;
    return hostState.result;
}

AcStdString host(const std::string& text) { return hosttext::fromUtf8(text); }

std::string utf8(const AcStdString& text) { return hosttext::toUtf8(text); }

}  // namespace testing_host

// The AutoLISP interface, as the host executable exports it.
using testing_host::RecordingHost;

extern "C" {

int acedDefun(const ACHAR* name, short code) {
    testing_host::record("acedDefun", hosttext::toUtf8(name ? name : ACRX_T("")), code);
    RecordingHost* h = RecordingHost::current();
    return h ? h->defunAnswer : RTERROR;
}

int acedGetFunCode(void) {
    testing_host::record("acedGetFunCode");
    RecordingHost* h = RecordingHost::current();
    return h ? h->funCode : -1;
}

resbuf* acedGetArgs(void) {
    testing_host::record("acedGetArgs");
    RecordingHost* h = RecordingHost::current();
    return h ? h->args : nullptr;
}

int acedRetStr(const ACHAR* text) {
    testing_host::record("acedRetStr");
    if (RecordingHost* h = RecordingHost::current()) {
        h->result.kind = testing_host::LispResult::Kind::String;
        h->result.text = text ? text : ACRX_T("");
        // The last answer wins but each one counts: acedRetStr followed by acedRetNil leaves Nil
        // with `handedBack` 2.
        ++h->result.handedBack;
    }
    return RTNORM;
}

int acedRetNil(void) {
    testing_host::record("acedRetNil");
    if (RecordingHost* h = RecordingHost::current()) {
        h->result.kind = testing_host::LispResult::Kind::Nil;
        h->result.text.clear();
        ++h->result.handedBack;
    }
    return RTNORM;
}

}  // extern "C"
