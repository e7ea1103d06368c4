#include "panel/BoundedGet.h"

namespace marrow
{
namespace
{
// JUCE's stream keeps reading until a whole read is filled, so small reads
// let the deadline be checked often even when the peer sends little; the
// stream moves its buffer down after each read, so they are not tiny.
constexpr int readSize = 512;
} // namespace

std::optional<std::string> BoundedGet::fetch(const Request& request)
{
    juce::WebInputStream stream(juce::URL(request.address), false);
    stream.withExtraHeaders(request.header)
        .withConnectionTimeout(request.connectionTimeoutMs)
        .withNumRedirectsToFollow(request.maximumRedirects);

    {
        const juce::ScopedLock guard(lock);
        if (cancelled)
            return std::nullopt;
        active = &stream;
    }
    struct Leave
    {
        BoundedGet& owner;
        ~Leave()
        {
            const juce::ScopedLock guard(owner.lock);
            owner.active = nullptr;
        }
    } leave{*this};

    const auto isCancelled = [this] {
        const juce::ScopedLock guard(lock);
        return cancelled;
    };
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + request.deadlineMs;

    if (!stream.connect(nullptr) || stream.getStatusCode() != 200)
        return std::nullopt;

    std::string body;
    char chunk[readSize];
    while (!stream.isExhausted())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline || isCancelled())
            return std::nullopt;
        const int read = stream.read(chunk, readSize);
        if (read <= 0)
            break;
        body.append(chunk, static_cast<std::size_t>(read));
        if (body.size() > request.maximumBytes)
            return std::nullopt;
    }
    // A transfer that broke off (time-out, reset) left a piece of the body.
    if (stream.isError() || isCancelled())
        return std::nullopt;
    return body;
}

void BoundedGet::cancel()
{
    const juce::ScopedLock guard(lock);
    cancelled = true;
    if (active != nullptr)
        active->cancel();
}
} // namespace marrow
