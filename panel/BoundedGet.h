#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace marrow
{
// One HTTP GET of a small document from a peer that is not trusted, through
// JUCE's web stream (libcurl): a connection time-out, a bounded number of
// redirects, one extra request header, a cap on the body and a deadline for
// the whole transfer. A request in progress can be cancelled from another
// thread. One request at a time per object.
class BoundedGet
{
public:
    struct Request
    {
        juce::String address;
        juce::String header;
        // libcurl counts this in whole seconds (rounded up) and also ends a
        // transfer that stays below 100 bytes a second for as long.
        int connectionTimeoutMs = 6000;
        int maximumRedirects = 2;
        // The body may not take longer than this as a whole, however slowly
        // it trickles in.
        int deadlineMs = 30000;
        std::size_t maximumBytes = 65536;
    };

    // The body of a 200 answer that arrived whole and within the cap;
    // nothing on any failure, any other status, a larger body, the deadline
    // or a cancellation.
    std::optional<std::string> fetch(const Request& request);

    // Ends the request in progress (within about a second) and every later
    // one at once. Any thread.
    void cancel();

private:
    juce::CriticalSection lock;
    juce::WebInputStream* active = nullptr;
    bool cancelled = false;
};
} // namespace marrow
