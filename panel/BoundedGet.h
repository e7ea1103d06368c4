#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace marrow
{
// One HTTP GET of a small document from a peer that is not trusted, on
// libcurl: a connection time-out, a bounded number of redirects each of which
// must pass the caller's address rule, one extra request header, a cap on the
// body and a deadline for the whole transfer. No compressed answers are asked
// for, and only http and https are spoken. A request in progress can be
// cancelled from another thread. One request at a time per object.
class BoundedGet
{
public:
    struct Request
    {
        juce::String address;
        juce::String header;
        // Also ends a transfer during which nothing arrives for as long
        // (rounded up to whole seconds).
        int connectionTimeoutMs = 6000;
        // Redirects (301, 302, 303, 307, 308) are followed by the checker
        // itself, never by libcurl: each new address must pass
        // `isAllowedAddress`, and one reached over https never leads to plain
        // http.
        int maximumRedirects = 2;
        std::function<bool(const juce::String&)> isAllowedAddress;
        // The whole request, redirects included, may not take longer than
        // this, however slowly the answer trickles in.
        int deadlineMs = 30000;
        std::size_t maximumBytes = 65536;
    };

    // The body of a 200 answer that arrived whole and within the cap;
    // nothing on any failure, any other status, an address or redirect that
    // is not allowed, one redirect too many, a larger body, the deadline or a
    // cancellation.
    std::optional<std::string> fetch(const Request& request);

    // Ends the request in progress (within about a second) and every later
    // one at once. Any thread.
    void cancel();

    bool isCancelled() const { return cancelled.load(); }

private:
    std::atomic<bool> cancelled{false};
};
} // namespace marrow
