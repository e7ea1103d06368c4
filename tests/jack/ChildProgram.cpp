/*
 * Starts a program with fork and exec, sends its output to a log and follows it through a single
 * pid. running() reaps an ended child and clears that pid, and the destructor asks it first, so
 * the destructor's signal goes only to a child not yet reaped.
 */
#include "ChildProgram.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace jacktest
{
ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& logName)
{
    const char* folder = std::getenv("TAVRO_TEST_OUTPUT");
    const std::string path = folder != nullptr ? folder : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(path);
    log = path + "/" + logName;

    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of `all`, which must stay unchanged until exec.
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl ran, no death signal will come; the changed parent pid
        // shows it.
        if (getppid() != parent)
            _exit(1);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
        {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        // Reached only when exec fails, so started() is true even then.
        _exit(127);
    }
}

bool ChildProgram::running()
{
    if (pid <= 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
    {
        pid = -1;
        return false;
    }
    return true;
}

void endChild(pid_t pid, int signal)
{
    kill(pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means still running; the reaped pid or an error ends the loop.
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ChildProgram::~ChildProgram()
{
    if (running())
        endChild(pid, SIGINT);
}
} // namespace jacktest
