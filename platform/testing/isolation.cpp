/*
 * Lets a test rerun another test of the same program in a child process, and gives that child the
 * means to swap libcurl's certificate file or drop the network through Linux namespaces. The
 * namespace functions alter the caller itself, so they belong in the child, and they report
 * failure as text, with an empty string for success. Temporary files and the capture of standard
 * error stand beside them as objects that undo their effect when destroyed.
 */
#include "isolation.h"

#include "process.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace loopback {

namespace {

// Reads errno, so it must come straight after the failed call, before another call can change it.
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
        // A negative `from` reads on from the descriptor's current position; otherwise pread takes
        // an absolute offset, counted up by the bytes so far, and leaves the position alone.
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
    // mkstemp overwrites the six X characters in place, so the string then holds the real name for
    // unlink. The nameless file lasts until its last descriptor is closed.
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/vardel-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::runtime_error(systemError("mkstemp"));
    ::unlink(name.c_str());
    return Descriptor(fd);
}

}  // namespace

IsolatedOutcome runTestInChild(
    const std::string& test, const std::vector<std::pair<std::string, std::string>>& environment) {
    for (const auto& [name, value] : environment) testing_host::setEnvironment(name.c_str(), value.c_str());
    const testing_host::ProcessResult child = testing_host::runProcess(
        {"/proc/self/exe", "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"});
    for (const auto& [name, value] : environment) testing_host::setEnvironment(name.c_str(), nullptr);

    IsolatedOutcome outcome;
    outcome.message = child.out + child.err;
    // The order of the tests matters. A skipped test also exits with 0, so the skip mark is looked
    // for before the pass. A filter that matches nothing exits with 0 too, but reports 0 tests
    // passed; the outcome then keeps its initial Failed.
    if (child.exitCode != 0)
        outcome.kind = IsolatedOutcome::Kind::Failed;
    else if (child.out.find("[  SKIPPED ]") != std::string::npos)
        outcome.kind = IsolatedOutcome::Kind::Skipped;
    else if (child.out.find("[  PASSED  ] 1 test") != std::string::npos)
        outcome.kind = IsolatedOutcome::Kind::Passed;
    else
        outcome.message = "the child ran no test " + test + ":\n" + outcome.message;
    return outcome;
}

std::string libcurlCaBundle() {
    // Balanced, so that libcurl's global state is as it was.
    curl_global_init(CURL_GLOBAL_ALL);
    std::string path;
    if (CURL* handle = curl_easy_init()) {
        char* info = nullptr;
        // The pointer belongs to libcurl, so the text is copied into path before the handle is
        // cleaned up.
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
    // A bind mount needs an existing file to cover, so a missing target is reported before the
    // namespace is changed.
    if (::access(target.c_str(), F_OK) != 0) return systemError("no certificate bundle at " + target);
    if (::unshare(CLONE_NEWNS) != 0) return systemError("no private mount namespace (unshare)");
    // A new mount namespace can still share mount events with the old one; without this step the
    // bind below could show up in the rest of the system.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return systemError("cannot make the mounts private");
    if (::mount(bundle.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return systemError("cannot bind " + bundle + " over " + target);
    return {};
}

std::string withoutNetwork() {
    // unshare moves the calling thread, and threads it starts later inherit the new namespace, so
    // this has to run before the threads that are to be cut off.
    if (::unshare(CLONE_NEWNET) != 0) return systemError("no private network namespace (unshare)");
    return {};
}

TemporaryFile::TemporaryFile(const std::string& contents) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/vardel-XXXXXX";
    // The descriptor closes when the constructor ends; the file stays, under the name that mkstemp
    // wrote into path_.
    const Descriptor file(::mkstemp(path_.data()));
    if (file.get() < 0) throw std::runtime_error(systemError("mkstemp"));
    writeAll(file.get(), contents);
}

TemporaryFile::~TemporaryFile() { ::unlink(path_.c_str()); }

StderrCapture::StderrCapture() : file_(anonymousFile()) {
    // Text buffered before the capture goes to the old destination, not into the file.
    std::fflush(stderr);
    saved_ = Descriptor(::dup(2));
    if (saved_.get() < 0 || ::dup2(file_.get(), 2) < 0)
        throw std::runtime_error(systemError("cannot redirect standard error"));
}

StderrCapture::~StderrCapture() { finish(); }

std::string StderrCapture::finish() {
    // No saved descriptor means that the capture has already ended, so a second call, or the
    // destructor after finish, gets an empty string and does nothing.
    if (saved_.get() < 0) return {};
    std::fflush(stderr);
    ::dup2(saved_.get(), 2);
    saved_.reset();
    // Descriptor 2 was a duplicate of file_ and shared its position, which now stands after the
    // written text, so the reading starts at offset 0 explicitly.
    std::string text = readAll(file_.get(), 0);
    file_.reset();
    return text;
}

}  // namespace loopback
