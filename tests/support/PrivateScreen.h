#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrotest
{
// The test main points DISPLAY here when it is unset: JUCE would otherwise
// fall back to display :0 and borrow whatever server happens to run there.
inline constexpr const char* noScreen = ":59999";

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
        }

        bool start(int display)
        {
            int ends[2];
            if (::pipe(ends) != 0)
                return false;
            pid = ::fork();
            if (pid == 0)
            {
                ::close(ends[0]);
                const auto name = ":" + std::to_string(display);
                const auto fd = std::to_string(ends[1]);
                ::execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                         "1600x1000x24", static_cast<char*>(nullptr));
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
            // Forked copies of the test process (JUCE's web view helper)
            // run this too when they exit; only the owner stops the server.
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
