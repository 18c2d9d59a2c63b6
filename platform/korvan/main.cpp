// korvan: the stand-in CAD host. It loads one module, drives its life cycle
// (initialisation, one drawing load) and evaluates the AutoLISP calls given
// on its command line, printing each result as AutoLISP prints it.
//
//   korvan MODULE [EXPRESSION ...]
#include <cctype>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "aced.h"
#include "arxentry.h"
#include "atlexcept.h"
#include "dynlib.h"
#include "hosttext.h"
#include "lisp.h"

namespace {

// What the host knows of the module's AutoLISP functions and of the call in
// progress.
struct HostState {
    std::map<std::string, short> functions;  // upper-case name -> function code
    int currentCode = -1;
    resbuf* currentArgs = nullptr;
    bool resultSet = false;
    std::optional<AcStdString> result;  // empty optional: nil
};

HostState host;

// The application handle the host gives the module.
int applicationToken;

}  // namespace

extern "C" {

int acedDefun(const ACHAR* name, short code) {
    if (name == nullptr || *name == 0) return RTERROR;
    std::string key = hosttext::toUtf8(name);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    host.functions[key] = code;
    return RTNORM;
}

int acedGetFunCode(void) { return host.currentCode; }

resbuf* acedGetArgs(void) { return host.currentArgs; }

int acedRetStr(const ACHAR* text) {
    host.resultSet = true;
    host.result = AcStdString(text ? text : ACRX_T(""));
    return RTNORM;
}

int acedRetNil(void) {
    host.resultSet = true;
    host.result.reset();
    return RTNORM;
}

}  // extern "C"

namespace {

int usage() {
    std::cerr << "usage: korvan MODULE [EXPRESSION ...]\n";
    return 2;
}

// Evaluates one call; answers false after printing an error.
bool evaluate(AcRxEntryPointFn entryPoint, const std::string& source) {
    std::string error;
    std::optional<korvan::Call> call = korvan::readCall(source, error);
    if (!call) {
        std::cerr << "korvan: malformed expression " << source << ": " << error << "\n";
        return false;
    }
    const auto found = host.functions.find(call->name);
    if (found == host.functions.end()) {
        std::cerr << "korvan: no function definition: " << call->name << "\n";
        return false;
    }
    korvan::ArgumentList args(call->args);
    host.currentCode = found->second;
    host.currentArgs = args.head();
    host.resultSet = false;
    host.result.reset();
    try {
        entryPoint(kInvkSubrMsg, nullptr);
    } catch (const CAtlException& e) {
        std::fprintf(stderr, "korvan: exception in %s: HRESULT 0x%08X\n", call->name.c_str(),
                     static_cast<unsigned>(e.m_hr));
        return false;
    } catch (const std::exception& e) {
        std::cerr << "korvan: exception in " << call->name << ": " << e.what() << "\n";
        return false;
    } catch (...) {
        std::cerr << "korvan: exception in " << call->name << "\n";
        return false;
    }
    host.currentCode = -1;
    host.currentArgs = nullptr;
    // A function that hands back nothing yields nil, as in AutoLISP.
    std::cout << (host.result ? korvan::printString(*host.result) : std::string("nil")) << "\n";
    std::cout.flush();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string path = argv[1];

    std::string error;
    std::unique_ptr<DynamicLibrary> module = DynamicLibrary::open(path, error);
    if (!module) {
        std::cerr << "korvan: cannot load " << path << ": " << error << "\n";
        return 1;
    }
    auto entryPoint = reinterpret_cast<AcRxEntryPointFn>(module->symbol("acrxEntryPoint"));
    auto apiVersion = reinterpret_cast<AcRxGetApiVersionFn>(module->symbol("acrxGetApiVersion"));
    if (entryPoint == nullptr || apiVersion == nullptr) {
        std::cerr << "korvan: " << path << " is not a module: it lacks "
                  << (entryPoint == nullptr ? "acrxEntryPoint" : "acrxGetApiVersion") << "\n";
        return 1;
    }
    if (apiVersion() >> 16 != kArxApiVersion >> 16) {
        std::fprintf(stderr, "korvan: %s was built for API version 0x%08X\n", path.c_str(),
                     static_cast<unsigned>(apiVersion()));
        return 1;
    }

    try {
        entryPoint(kInitAppMsg, &applicationToken);
        entryPoint(kLoadDwgMsg, nullptr);
    } catch (...) {
        std::cerr << "korvan: " << path << " failed to initialise\n";
        return 1;
    }

    bool ok = true;
    for (int i = 2; i < argc && ok; ++i) ok = evaluate(entryPoint, argv[i]);
    return ok ? 0 : 1;
}
