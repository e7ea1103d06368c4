/*
 * Performs a blocking GET on one libcurl handle and follows redirects in its own loop, so that
 * each new address is checked before it is contacted. The two callbacks share a Transfer on
 * fetch's stack: collectBody enforces the size cap, keepGoing the deadline and cancellation. The
 * handle keeps its options between hops; only the address and the time-out change. Cancelling sets
 * a flag that is not reset, so a cancelled object fetches nothing more.
 */
#include "panel/BoundedGet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace marrow
{
namespace
{
// What one hop of a request gathers, and what ends it early.
struct Transfer
{
    std::string body;
    std::size_t maximumBytes = 0;
    // A point on the millisecond counter, not a duration: a start at 5000 with 30000 allowed gives
    // 35000.
    double deadline = 0.0;
    const BoundedGet* owner = nullptr;
};

// The size is tested before appending, so the body never exceeds the cap. With a cap of 65536 and
// 65000 bytes held, a piece of 1000 is refused; exactly 65536 in total is accepted.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const auto bytes = size * count;
    // Returning less than was handed over ends the transfer with an error.
    if (transfer.body.size() + bytes > transfer.maximumBytes)
        return 0;
    transfer.body.append(data, bytes);
    return bytes;
}

// libcurl calls this at least once a second, also while nothing arrives.
int keepGoing(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& transfer = *static_cast<const Transfer*>(user);
    // A non-zero result makes curl_easy_perform fail, which fetch turns into an empty answer.
    const bool over = juce::Time::getMillisecondCounterHiRes() > transfer.deadline || transfer.owner->isCancelled();
    return over ? 1 : 0;
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct EasyDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

CURL* newHandle()
{
    static std::once_flag initialised;
    // Fetches on different objects may start on different threads, so the global set-up is guarded
    // to run once.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return curl_easy_init();
}
} // namespace

std::optional<std::string> BoundedGet::fetch(const Request& request)
{
    // A request without an address rule is refused, not treated as unrestricted.
    if (isCancelled() || !request.isAllowedAddress || !request.isAllowedAddress(request.address))
        return std::nullopt;
    const std::unique_ptr<CURL, EasyDeleter> handle(newHandle());
    if (handle == nullptr)
        return std::nullopt;
    CURL* curl = handle.get();

    // libcurl keeps the pointer and does not copy the list, so it has to outlive the transfers.
    std::unique_ptr<curl_slist, ListDeleter> headers;
    if (request.header.isNotEmpty())
        headers.reset(curl_slist_append(nullptr, request.header.toRawUTF8()));

    Transfer transfer;
    transfer.maximumBytes = request.maximumBytes;
    // Set once, before the first hop, so redirects cannot extend it.
    transfer.deadline = juce::Time::getMillisecondCounterHiRes() + request.deadlineMs;
    transfer.owner = this;

    // Stops libcurl from using signals for time-outs, which would affect the whole multi-threaded
    // process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectionTimeoutMs));
    // A peer that then sends nothing at all for as long is given up too
    // (libcurl counts this in whole seconds).
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounding up turns 1500 ms into 2 s and 500 ms into 1 s; a result of 0 would switch the check
    // off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((request.connectionTimeoutMs + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadlineMs));
    // Refuses early when the peer announces a larger size; collectBody handles bodies of
    // unannounced length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maximumBytes));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, keepGoing);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress calls are off by default, and keepGoing would not run without this.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    juce::String address = request.address;
    for (int redirects = 0;; ++redirects)
    {
        // A redirect may carry a body of its own, which must not end up in the final one or count
        // towards its cap.
        transfer.body.clear();
        curl_easy_setopt(curl, CURLOPT_URL, address.toRawUTF8());
        if (curl_easy_perform(curl) != CURLE_OK || isCancelled())
            return std::nullopt;

        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status == 200)
            return std::move(transfer.body);
        // The counter holds redirects already followed: with a maximum of 2, a third redirect is
        // refused.
        if (!isRedirect(status) || redirects >= request.maximumRedirects)
            return std::nullopt;

        char* location = nullptr;
        // libcurl resolves a relative Location to a full address here. The text belongs to the
        // handle, so it is copied before the next transfer.
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        // An address is ASCII; anything else is refused before it becomes a
        // juce::String, which could not hold it safely.
        if (location == nullptr || std::any_of(location, location + std::strlen(location), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80;
            }))
            return std::nullopt;
        const auto next = juce::String::fromUTF8(location);
        // Compared with the current hop, so going from http to https is allowed but not back
        // again.
        const bool downgrade = address.startsWith("https://") && !next.startsWith("https://");
        if (downgrade || !request.isAllowedAddress(next))
            return std::nullopt;
        address = next;

        // Each hop gets what is left of the deadline.
        const auto left = transfer.deadline - juce::Time::getMillisecondCounterHiRes();
        // Must return here, because libcurl takes a time-out of 0 as no limit. The 1 added below
        // covers the same case when 0.4 ms is cut to 0.
        if (left <= 0.0)
            return std::nullopt;
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left) + 1L);
    }
}

void BoundedGet::cancel()
{
    cancelled = true;
}
} // namespace marrow
