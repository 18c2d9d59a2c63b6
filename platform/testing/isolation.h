// Running some of a test's work in a child process with a private view of
// the machine: its own trusted certificates, or no network at all. Nothing that
// the child changes reaches the rest of the machine.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "descriptor.h"

namespace loopback {

struct IsolatedOutcome {
    enum class Kind { Passed, Failed, Skipped };
    Kind kind = Kind::Failed;
    std::string message;  // the child's report of what went wrong or why it skipped
};

// Runs the test `test` ("Suite.DISABLED_Name") of this very program in a new
// process of its own, with the variables of `environment` added. A new
// process shares no thread and no held lock with this one, so it can take a
// private mount or network namespace (see trustOnly, withoutNetwork) however
// busy this one is. Passed, Skipped (the child test skipped itself) or Failed,
// with the child's output as the message.
IsolatedOutcome runTestInChild(const std::string& test,
                               const std::vector<std::pair<std::string, std::string>>& environment);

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
