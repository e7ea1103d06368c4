#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrotest
{
// The test main points DISPLAY here when it is unset: JUCE would otherwise
// fall back to display :0 and borrow whatever server happens to run there.
inline constexpr const char* noScreen = ":59999";

// JUCE looks up WM_PROTOCOLS, WM_DELETE_WINDOW and the _NET_WM names only if
// they exist when it starts, as they do on any desktop, where the window
// manager made them. A bare Xvfb has none, and JUCE then sets properties
// named by atom 0, which Xlib answers by ending the process. So a private
// screen gets them first (through Xlib, loaded as JUCE loads it), and runs
// with -noreset, so that they outlast the connection that made them.
inline bool prepareLikeAWindowManager(const std::string& display)
{
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib == nullptr)
        return false;
    using Open = void* (*)(const char*);
    using Intern = unsigned long (*)(void*, const char*, int);
    using Close = int (*)(void*);
    const auto open = reinterpret_cast<Open>(::dlsym(xlib, "XOpenDisplay"));
    const auto intern = reinterpret_cast<Intern>(::dlsym(xlib, "XInternAtom"));
    const auto close = reinterpret_cast<Close>(::dlsym(xlib, "XCloseDisplay"));
    void* connection = open != nullptr ? open(display.c_str()) : nullptr;
    if (connection == nullptr || intern == nullptr || close == nullptr)
        return false;
    for (const char* name :
         {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE", "_NET_WM_PING",
          "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_ICON", "_NET_FRAME_EXTENTS",
          "_NET_ACTIVE_WINDOW", "_MOTIF_WM_HINTS", "UTF8_STRING"})
        intern(connection, name, 0);
    close(connection); // closing flushes the requests
    return true;
}

// For the few tests that need a screen (a window going full screen asks the
// display for its size). Without a real DISPLAY, the first call starts a
// private Xvfb on a free display number and points DISPLAY at it; the server
// lives until the test process ends, after JUCE has closed its connection.
// JUCE opens the display on first use, so this must run before anything
// shows. Returns false (with a test failure) when no screen can be had.
inline bool useScreen()
{
    struct PrivateServer
    {
        pid_t pid = -1;
        pid_t owner = ::getpid();
        bool ready = false;

        PrivateServer()
        {
            const char* current = std::getenv("DISPLAY");
            if (current != nullptr && std::string(current) != noScreen)
            {
                ready = true;
                return;
            }
            // Numbers well away from :0, which other programs assume.
            for (int attempt = 0; attempt < 20 && !ready; ++attempt)
                ready = start(200 + (::getpid() + attempt * 37) % 700);
            ready = ready && prepareLikeAWindowManager(std::getenv("DISPLAY"));
        }

        bool start(int display)
        {
            int ends[2];
            if (::pipe(ends) != 0)
                return false;
            // Made before the fork: the child of a process with threads
            // should not allocate.
            char name[16];
            char fd[16];
            std::snprintf(name, sizeof name, ":%d", display);
            std::snprintf(fd, sizeof fd, "%d", ends[1]);
            pid = ::fork();
            if (pid == 0)
            {
                // The server goes with the test process even when that
                // crashes: a server left behind keeps CTest waiting on the
                // output it inherited.
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (::getppid() != owner)
                    ::_exit(127);
                ::close(ends[0]);
                ::execlp("Xvfb", "Xvfb", name, "-displayfd", fd, "-nolisten", "tcp", "-screen", "0", "1600x1000x24",
                         "-noreset", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(ends[1]);
            std::string number;
            char c;
            while (pid > 0 && ::read(ends[0], &c, 1) == 1 && c != '\n')
                number += c;
            ::close(ends[0]);
            if (number.empty())
            {
                if (pid > 0)
                    ::waitpid(pid, nullptr, 0); // the number was taken; Xvfb gave up
                pid = -1;
                return false;
            }
            ::setenv("DISPLAY", (":" + number).c_str(), 1);
            return true;
        }

        ~PrivateServer()
        {
            // A forked copy of the test process that ran its exit handlers
            // would come here too; only the owner stops the server.
            if (pid <= 0 || ::getpid() != owner)
                return;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    };

    static PrivateServer server;
    EXPECT_TRUE(server.ready) << "no DISPLAY and Xvfb could not be started";
    return server.ready;
}
} // namespace tavrotest
