/*
 * Decides from a request's parts alone whether the loopback server answers it, keeping no state
 * between calls. checkRequest tests Host, Origin and the form of the target first, then the secret
 * that secretFrom takes from the query, and only then the method and the path. A caller without
 * the secret therefore gets forbidden whatever it asks for, and cannot tell from the verdict which
 * methods or paths would be served.
 */
#include "panel/BridgeRequestGate.h"

#include <optional>
#include <string>

namespace marrow
{
namespace
{
// The value of the one secret parameter in the query; nothing when it is
// missing or given more than once.
std::optional<std::string_view> secretFrom(std::string_view target)
{
    const auto question = target.find('?');
    if (question == std::string_view::npos)
        return std::nullopt;

    std::optional<std::string_view> found;
    auto query = target.substr(question + 1);
    while (true)
    {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == secretParameter)
        {
            // A parameter without "=" ends the search just as a repeat does: "/?token" is refused,
            // and so is "/?token=a&token=b", where the second match finds the first already
            // stored.
            if (found || equals == std::string_view::npos)
                return std::nullopt;
            found = pair.substr(equals + 1);
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return found;
}
} // namespace

std::string_view pathOf(std::string_view target) noexcept
{
    return target.substr(0, target.find('?'));
}

GateVerdict checkRequest(const GateRequest& request, const BridgeSecret& secret, std::uint16_t port, bool bridgeEnabled)
{
    const auto host = "127.0.0.1:" + std::to_string(port);
    const auto origin = "http://" + host;

    if (request.hosts.size() != 1 || request.hosts.front() != host)
        return GateVerdict::forbidden;
    if (request.origins.size() > 1 || (request.origins.size() == 1 && request.origins.front() != origin))
        return GateVerdict::forbidden;
    // The check above lets a request without any Origin through, as a plain page load may lack
    // one; an upgrade has to name it.
    if (request.upgrade && request.origins.empty())
        return GateVerdict::forbidden;
    if (!request.target.starts_with('/'))
        return GateVerdict::forbidden;

    const auto candidate = secretFrom(request.target);
    if (!candidate || !secret.matches(*candidate))
        return GateVerdict::forbidden;

    if (request.method != "GET")
        return GateVerdict::methodNotAllowed;
    if (request.upgrade)
        return bridgeEnabled && pathOf(request.target) == bridgePath ? GateVerdict::openBridge : GateVerdict::notFound;
    return GateVerdict::provideResource;
}
} // namespace marrow
