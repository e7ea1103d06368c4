#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace jacktest
{
// Ends a child process of the test: `signal`, SIGKILL when it has not ended
// within five seconds, and reaped either way.
void endChild(pid_t pid, int signal);

// Another program started for a test (a JACK client such as Debian's
// jack_midi_clock), with its output in a log in the test output folder. It
// is interrupted (SIGINT, then SIGKILL) with the object, and killed with
// the test process if that dies first.
class ChildProgram
{
public:
    ChildProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& logName);
    ~ChildProgram();

    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const noexcept { return pid > 0; }
    bool running();
    const std::string& logFile() const noexcept { return log; }

private:
    pid_t pid = -1;
    std::string log;
};
} // namespace jacktest
