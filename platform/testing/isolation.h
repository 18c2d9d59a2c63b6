// Running some of a test's work in a forked child with a private view of the
// machine: its own trusted certificates, or no network at all. Nothing that
// the child changes reaches the rest of the machine.
#pragma once

#include <functional>
#include <string>

#include "descriptor.h"

namespace loopback {

struct IsolatedOutcome {
    enum class Kind { Passed, Failed, Skipped };
    Kind kind = Kind::Failed;
    std::string message;  // what went wrong, or why the isolation could not be had
};

// Forks; in the child runs `isolate`, then `body`, and ends without running
// anything else of the parent (no destructors, no exit handlers). `isolate`
// answers an empty string, or why the isolation cannot be had (the outcome is
// then Skipped); `body` answers an empty string, or what went wrong. Call it
// while no other thread of the parent is inside a library call that holds a
// lock, for instance while servers wait in accept().
IsolatedOutcome runIsolated(const std::function<std::string()>& isolate,
                            const std::function<std::string()>& body);

// The file that libcurl takes its trusted certificates from by default.
std::string libcurlCaBundle();

// Gives the calling process a mount namespace of its own in which the file
// `bundle` stands in place of libcurlCaBundle(). Answers an empty string, or
// why it cannot be done.
std::string trustOnly(const std::string& bundle);

// Gives the calling process a network namespace of its own: not even the
// loopback interface is up, so no name server or other host can be reached.
// Answers an empty string, or why it cannot be done.
std::string withoutNetwork();

// A file in the temporary directory with given contents, removed when the
// object goes.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& contents);
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Collects what the process writes to its standard error stream (file
// descriptor 2) while the object lives.
class StderrCapture {
public:
    StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture();

    // Ends the capture and answers what was written.
    std::string finish();

private:
    Descriptor saved_;
    Descriptor file_;
};

}  // namespace loopback
