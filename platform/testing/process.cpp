/*
 * Starts a child program with posix_spawn, captures its standard output and standard error through
 * two pipes, and waits for it to end. Both pipes are read in one poll loop before the exit status
 * is collected, so a child that fills one pipe is not stuck while the parent waits on the other.
 * The child's standard input is empty.
 */
#include "process.h"

#include "descriptor.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace testing_host {

namespace {

using Fd = loopback::Descriptor;

void makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    readEnd = Fd(fds[0]);
    writeEnd = Fd(fds[1]);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv) {
    Fd outRead, outWrite, errRead, errWrite;
    makePipe(outRead, outWrite);
    makePipe(errRead, errWrite);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    posix_spawn_file_actions_addclose(&actions, outRead.get());
    posix_spawn_file_actions_addclose(&actions, errRead.get());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the argument list by this null. The other pointers borrow from
    // `argv`, which outlives the call.
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
    // The child has its own copies by now. While the parent held a write end open, read would
    // never report the end of that pipe.
    outWrite.reset();
    errWrite.reset();

    ProcessResult result;
    std::array<pollfd, 2> fds{{{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                // poll skips negative descriptors, so a finished stream drops out while the other
                // is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program that calls exit(3) gives 3; one killed by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void setEnvironment(const char* name, const char* value) {
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

bool runningUnderWine() { return false; }

}  // namespace testing_host
