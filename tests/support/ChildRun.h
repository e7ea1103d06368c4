#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tavrotest
{
// What a started child process printed, and its exit status once it has
// ended (none when it was still running after `timeoutMs`). A child closes
// its output a moment before it exits, and juce::ChildProcess reads the
// status of a child that is still running as 0 (it asks without waiting and
// takes the empty answer for a clean exit), so the end is waited for first.
struct ChildRun
{
    juce::String output;
    std::optional<int> status;
};

inline ChildRun runToEnd(juce::ChildProcess& process, int timeoutMs = 60000)
{
    ChildRun run;
    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish(timeoutMs))
        run.status = static_cast<int>(process.getExitCode());
    return run;
}
} // namespace tavrotest
