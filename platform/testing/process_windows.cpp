// runProcess on Windows: CreateProcessW with pipes for the output streams.
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "hosttext.h"
#include "process.h"

namespace testing_host {

namespace {

// One Windows handle, closed when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    HANDLE* out() {
        reset();
        return &handle_;
    }
    void reset() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

// A pipe whose write end the child inherits.
void makePipe(Handle& readEnd, Handle& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
}

// `arg` quoted so that the C run-time's command-line parser gives it back.
std::wstring quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    out += L'"';
    return out;
}

// Everything the pipe delivers until the child's end closes, read as a
// text-mode stream reads it: CR LF becomes LF.
void drain(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
    std::string text;
    text.reserve(sink.size());
    for (std::size_t i = 0; i < sink.size(); ++i) {
        if (sink[i] == '\r' && i + 1 < sink.size() && sink[i + 1] == '\n') continue;
        text += sink[i];
    }
    sink = std::move(text);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv) {
    Handle outRead, outWrite, errRead, errWrite;
    makePipe(outRead, outWrite);
    makePipe(errRead, errWrite);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr));

    std::wstring commandLine;
    for (const std::string& arg : argv) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += quote(hosttext::fromUtf8(arg));
    }
    const std::wstring program = hosttext::fromUtf8(argv.at(0));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &info))
        throw std::runtime_error("cannot start " + argv[0] + ": system error " +
                                 std::to_string(GetLastError()));
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    outWrite.reset();
    errWrite.reset();

    ProcessResult result;
    std::thread errReader([&] { drain(errRead.get(), result.err); });
    drain(outRead.get(), result.out);
    errReader.join();

    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.get(), &code)) result.exitCode = static_cast<int>(code);
    return result;
}

void setEnvironment(const char* name, const char* value) {
    SetEnvironmentVariableA(name, value);
}

bool runningUnderWine() {
    // Wine's ntdll has an export that Windows' does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace testing_host
