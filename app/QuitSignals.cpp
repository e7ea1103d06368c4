#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace marrow
{
namespace
{
// The write end is all the signal handler touches: write() is safe there.
volatile std::sig_atomic_t signalPipeWriteEnd = -1;
int signalPipeReadEnd = -1;
struct sigaction previousTerm = {};
struct sigaction previousInt = {};

extern "C" void forwardQuitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    if (signalPipeWriteEnd >= 0)
    {
        // Nothing can be done about a full pipe: a request is already waiting.
        [[maybe_unused]] const auto written = ::write(signalPipeWriteEnd, &byte, 1);
    }
    errno = saved;
}
} // namespace

QuitSignals::QuitSignals(std::function<void()> onQuitRequestIn) : onQuitRequest(std::move(onQuitRequestIn))
{
    int ends[2];
    // Close-on-exec: the web view's helper process must not inherit them.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalPipeReadEnd = ends[0];
    signalPipeWriteEnd = ends[1];

    juce::LinuxEventLoop::registerFdCallback(signalPipeReadEnd, [this](int fd) {
        char bytes[64];
        bool requested = false;
        while (::read(fd, bytes, sizeof(bytes)) > 0)
            requested = true;
        if (requested && onQuitRequest)
            onQuitRequest();
    });

    struct sigaction action = {};
    action.sa_handler = forwardQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
}

QuitSignals::~QuitSignals()
{
    if (signalPipeReadEnd < 0)
        return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback(signalPipeReadEnd);
    const int writeEnd = signalPipeWriteEnd;
    signalPipeWriteEnd = -1;
    ::close(writeEnd);
    ::close(signalPipeReadEnd);
    signalPipeReadEnd = -1;
}
} // namespace marrow
