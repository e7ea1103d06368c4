#pragma once

#include "panel/BoundedGet.h"
#include "panel/UpdateRules.h"
#include "panel/UpdateSettings.h"
#include "panel/UpdateSource.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace marrow
{
// Finds out, at most once a day and in the background, whether a newer
// release of Tavro exists, remembers the answer in the update settings file
// and offers it to the page. It never downloads or installs anything.
//
// Its thread ("Marrow Works update", low priority) starts with the checker
// and runs once: it waits (4 s), publishes the release cached by an earlier
// check, and when the last check is more than a day old (or absent, or in
// the future) stores the time, asks the configured endpoint and publishes a
// valid answer, caching it. Every failure on the way ends the check quietly.
// Destroying the checker stops the thread, cancelling a request in progress.
class UpdateChecker : public juce::Thread, public UpdateSource
{
public:
    struct Options
    {
        juce::File settingsFile = updateSettingsFile();
        int startDelayMs = 4000;
        int connectionTimeoutMs = 6000;
        // The release document may take no longer than this to arrive.
        int transferDeadlineMs = 30000;
        // Whole seconds since 1970-01-01 UTC.
        std::function<juce::int64()> now = [] { return juce::Time::currentTimeMillis() / 1000; };
        // Opens a release page that passed the address check.
        std::function<bool(const juce::String&)> openAddress;
    };

    // Starts the thread. Without an address opener, release pages open in
    // the default browser (openInDefaultBrowser).
    UpdateChecker();
    explicit UpdateChecker(Options options);
    ~UpdateChecker() override;

    // Increases by one each time the published release changes; from 0.
    // Any thread.
    int resultGeneration() const override;

    // The newer release's version, or empty when none is known.
    juce::String newerVersion() const override;

    // The published release: a newer one, or two empty texts.
    Release result() const;

    // Opens the published release's page when there is one and its address
    // passes the address check. Message thread.
    void openReleasePage() override;

    // Publishes (version, address) when both are given and the version is
    // newer than this program's, else the empty pair; the generation moves
    // when that changes what was published. Any thread.
    void publish(const juce::String& version, const juce::String& address);

private:
    void run() override;
    void check();

    const Options options;
    BoundedGet request;

    mutable juce::CriticalSection lock;
    Release published;
    // The release-page prefix the address check uses (from the settings).
    juce::String addressPrefix;
    std::atomic<int> generation{0};
};

// The process's one checker: the one alive, or a new one (which starts its
// thread). Each holder keeps it alive; it goes with the last holder.
std::shared_ptr<UpdateChecker> obtainUpdateChecker();
} // namespace marrow
