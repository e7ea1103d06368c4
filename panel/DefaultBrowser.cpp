/*
 * Prepares the signals, session and standard input of a child process, starts the helper in it and
 * leaves the waiting to a detached thread, so the caller is not held up until the helper exits.
 */
#include "panel/DefaultBrowser.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace marrow
{
bool openInDefaultBrowser(const juce::String& address)
{
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    // The browser outlives the program, and starts with the signal handling
    // a new program expects (Tavro ignores SIGPIPE and may block signals).
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so SIGPIPE has to be named here to get its
    // default action back.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::string program = "xdg-open";
    std::string argument = address.toStdString();
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = -1;
    const int failed = posix_spawnp(&child, program.c_str(), &files, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return false;

    // An exited child stays a zombie until someone waits for it. The id is captured by value
    // because the thread outlives this call.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
}
} // namespace marrow
