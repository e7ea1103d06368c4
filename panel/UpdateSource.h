#pragma once

#include <juce_core/juce_core.h>

namespace marrow
{
// What the editor sees of the process-wide update checker: the newer
// release it found, a generation that moves each time it publishes a
// result, and the request to open that release's page. The application
// gives it to the editors of the program's processor (PanelServices); an
// editor without one offers no update information to the page. Message
// thread only.
class UpdateSource
{
public:
    virtual ~UpdateSource() = default;

    // Moves on (from 0) each time a result is published.
    virtual int resultGeneration() const = 0;

    // The newer release's version, or empty when none is known.
    virtual juce::String newerVersion() const = 0;

    // Opens the newer release's page in the default browser, only when one
    // is known and its address passes the checker's address check.
    virtual void openReleasePage() = 0;
};
} // namespace marrow
