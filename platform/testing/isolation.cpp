#include "isolation.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace loopback {

namespace {

constexpr int kSkipped = 77;

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

void writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string readAll(int fd, off_t from) {
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = from < 0 ? ::read(fd, buffer, sizeof buffer)
                                   : ::pread(fd, buffer, sizeof buffer, from + off_t(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// An open file in the temporary directory that has no name any more.
Descriptor anonymousFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/vardel-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::runtime_error(systemError("mkstemp"));
    ::unlink(name.c_str());
    return Descriptor(fd);
}

}  // namespace

IsolatedOutcome runIsolated(const std::function<std::string()>& isolate,
                            const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {IsolatedOutcome::Kind::Failed, systemError("pipe")};
    Descriptor readEnd(fds[0]);
    Descriptor writeEnd(fds[1]);
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid < 0) return {IsolatedOutcome::Kind::Failed, systemError("fork")};
    if (pid == 0) {
        int code = 1;
        std::string message;
        try {
            message = isolate();
            if (!message.empty()) {
                code = kSkipped;
            } else {
                message = body();
                code = message.empty() ? 0 : 1;
            }
        } catch (const std::exception& error) {
            message = std::string("exception: ") + error.what();
        } catch (...) {
            message = "unknown exception";
        }
        writeAll(writeEnd.get(), message);
        std::fflush(nullptr);
        ::_exit(code);
    }
    writeEnd.reset();
    IsolatedOutcome outcome;
    outcome.message = readAll(readEnd.get(), -1);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        outcome.kind = IsolatedOutcome::Kind::Passed;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped) {
        outcome.kind = IsolatedOutcome::Kind::Skipped;
    } else {
        outcome.kind = IsolatedOutcome::Kind::Failed;
        if (WIFSIGNALED(status))
            outcome.message += " (child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
        else if (WIFEXITED(status) && outcome.message.empty())
            outcome.message = "child exited with " + std::to_string(WEXITSTATUS(status));
    }
    return outcome;
}

std::string libcurlCaBundle() {
    // Balanced, so that libcurl's global state is as it was.
    curl_global_init(CURL_GLOBAL_ALL);
    std::string path;
    if (CURL* handle = curl_easy_init()) {
        char* info = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &info) == CURLE_OK && info != nullptr)
            path = info;
        curl_easy_cleanup(handle);
    }
    curl_global_cleanup();
    return path;
}

std::string trustOnly(const std::string& bundle) {
    const std::string target = libcurlCaBundle();
    if (target.empty()) return "libcurl names no default certificate bundle";
    if (::access(target.c_str(), F_OK) != 0) return systemError("no certificate bundle at " + target);
    if (::unshare(CLONE_NEWNS) != 0) return systemError("no private mount namespace (unshare)");
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return systemError("cannot make the mounts private");
    if (::mount(bundle.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return systemError("cannot bind " + bundle + " over " + target);
    return {};
}

std::string withoutNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) return systemError("no private network namespace (unshare)");
    return {};
}

TemporaryFile::TemporaryFile(const std::string& contents) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/vardel-XXXXXX";
    const Descriptor file(::mkstemp(path_.data()));
    if (file.get() < 0) throw std::runtime_error(systemError("mkstemp"));
    writeAll(file.get(), contents);
}

TemporaryFile::~TemporaryFile() { ::unlink(path_.c_str()); }

StderrCapture::StderrCapture() : file_(anonymousFile()) {
    std::fflush(stderr);
    saved_ = Descriptor(::dup(2));
    if (saved_.get() < 0 || ::dup2(file_.get(), 2) < 0)
        throw std::runtime_error(systemError("cannot redirect standard error"));
}

StderrCapture::~StderrCapture() { finish(); }

std::string StderrCapture::finish() {
    if (saved_.get() < 0) return {};
    std::fflush(stderr);
    ::dup2(saved_.get(), 2);
    saved_.reset();
    std::string text = readAll(file_.get(), 0);
    file_.reset();
    return text;
}

}  // namespace loopback
