/*
 * Runs one update check on a background thread and shares its outcome as a lock-guarded release
 * and an atomic generation. check() publishes the cached release first; if a check is due and an
 * endpoint is set, it then fetches, validates, caches and publishes the answer. Cached and fetched
 * results both pass through publish(), so both are compared with the running version.
 * openReleasePage() relies on the address prefix that check() stored under the same lock.
 */
#include "panel/UpdateChecker.h"

#include "common/SettingsFile.h"
#include "common/Version.h"
#include "panel/DefaultBrowser.h"

namespace marrow
{
namespace
{
UpdateChecker::Options withDefaults(UpdateChecker::Options options)
{
    // Calling an empty std::function throws, so filling it here lets openReleasePage() call it
    // without a test.
    if (!options.openAddress)
        options.openAddress = openInDefaultBrowser;
    return options;
}

const juce::String& programVersion()
{
    // A function-local static is initialised once even when several threads arrive together, which
    // matters because publish() may run on any thread.
    static const juce::String version(tavroVersion.data(), tavroVersion.size());
    return version;
}
} // namespace

UpdateChecker::UpdateChecker() : UpdateChecker(Options{}) {}

UpdateChecker::UpdateChecker(Options optionsIn)
    : juce::Thread("Marrow Works update"), options(withDefaults(std::move(optionsIn)))
{
    // The members are initialised before this body runs, so the new thread finds the options,
    // request and lock ready.
    startThread(juce::Thread::Priority::low);
}

UpdateChecker::~UpdateChecker()
{
    // The exit flag goes up before the cancel, so a fetch that returns early finds
    // threadShouldExit() true in check(). stopThread also wakes the start delay, then waits up to
    // 4000 ms.
    signalThreadShouldExit();
    request.cancel();
    stopThread(4000);
}

int UpdateChecker::resultGeneration() const
{
    return generation.load();
}

juce::String UpdateChecker::newerVersion() const
{
    const juce::ScopedLock guard(lock);
    return published.version;
}

Release UpdateChecker::result() const
{
    const juce::ScopedLock guard(lock);
    return published;
}

void UpdateChecker::openReleasePage()
{
    Release release;
    juce::String prefix;
    {
        // Copies leave the lock free while the opener runs, so a slow browser start doesn't hold
        // up publish() or the getters.
        const juce::ScopedLock guard(lock);
        release = published;
        prefix = addressPrefix;
    }
    // publish() doesn't check addresses and a cached one comes straight from the settings file, so
    // the prefix test has to happen here.
    if (release.version.isNotEmpty() && release.address.isNotEmpty() && passesAddressCheck(release.address, prefix))
        options.openAddress(release.address);
}

void UpdateChecker::publish(const juce::String& version, const juce::String& address)
{
    Release next;
    if (version.isNotEmpty() && address.isNotEmpty() && isNewerVersion(version, programVersion()))
        next = {version, address};

    const juce::ScopedLock guard(lock);
    // When the cache and then the endpoint name the same newer release, the generation goes from 0
    // to 1 and stays there.
    if (next != published)
    {
        published = next;
        ++generation;
    }
}

void UpdateChecker::run()
{
    // A notification ends the wait early only when the checker is going.
    if (wait(options.startDelayMs) || threadShouldExit())
        return;
    check();
}

void UpdateChecker::check()
{
    const auto settings = openSettingsToChange(options.settingsFile, maximumUpdateSettingsBytes);
    const auto config = readUpdateConfig(*settings);
    {
        // Set before the first publish: until then the prefix is empty, and openReleasePage()
        // would refuse the address.
        const juce::ScopedLock guard(lock);
        addressPrefix = config.addressPrefix;
    }
    // A newer release found on an earlier day is offered at once.
    publish(settings->getValue(config.versionKey), settings->getValue(config.addressKey));

    const auto now = options.now();
    if (!isCheckDue(now, settings->getValue(config.lastCheckKey).getLargeIntValue()))
        return;
    // Stored before asking, so that a failed request waits for the next day.
    settings->setValue(config.lastCheckKey, juce::String(now));
    saveSettingsFile(*settings, maximumUpdateSettingsBytes);

    if (config.endpoint.isEmpty() || threadShouldExit())
        return;
    BoundedGet::Request get;
    get.address = config.endpoint;
    get.header = config.requestHeader;
    get.connectionTimeoutMs = options.connectionTimeoutMs;
    get.maximumRedirects = 2;
    get.isAllowedAddress = isAllowedWebAddress;
    get.deadlineMs = options.transferDeadlineMs;
    get.maximumBytes = maximumReleaseDocumentBytes;
    const auto body = request.fetch(get);
    if (!body || threadShouldExit())
        return;

    const auto release = readReleaseDocument(*body, config.fields, config.addressPrefix);
    if (!release)
        return;
    // Opened anew because the values in `settings` date from before the transfer.
    const auto cache = openSettingsToChange(options.settingsFile, maximumUpdateSettingsBytes);
    cache->setValue(config.versionKey, release->version);
    cache->setValue(config.addressKey, release->address);
    saveSettingsFile(*cache, maximumUpdateSettingsBytes);
    publish(release->version, release->address);
}

std::shared_ptr<UpdateChecker> obtainUpdateChecker()
{
    static juce::SpinLock guard;
    static std::weak_ptr<UpdateChecker> current;
    // Held across lookup and creation, so two callers can't both find the pointer expired and
    // start two threads.
    const juce::SpinLock::ScopedLockType locked(guard);
    if (auto existing = current.lock())
        return existing;
    auto made = std::make_shared<UpdateChecker>();
    current = made;
    return made;
}
} // namespace marrow
