#pragma once

#include <functional>

namespace marrow
{
// On Linux the system asks a program to quit with SIGTERM (the session
// ending, a service manager) and a terminal with SIGINT. While an object of
// this class lives, both signals run `onQuitRequest` on the message thread
// instead of ending the process on the spot, so the quit-time save runs.
// One object at a time; create and destroy it on the message thread.
class QuitSignals
{
public:
    explicit QuitSignals(std::function<void()> onQuitRequest);
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::function<void()> onQuitRequest;
};
} // namespace marrow
