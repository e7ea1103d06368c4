#pragma once

#include "panel/BridgeSecret.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace marrow
{
// What the loopback server does with one HTTP request.
enum class GateVerdict
{
    provideResource, // ask the resource provider for the path (404 when it has nothing)
    openBridge,      // accept the WebSocket upgrade of the page's bridge
    forbidden,       // 403: wrong or missing secret, Host or Origin
    notFound,        // 404
    methodNotAllowed // 405: only GET is served
};

// The parts of a request the gate looks at. Header fields are listed with
// every occurrence so that a repeated Host or Origin can be refused.
struct GateRequest
{
    std::string_view method;
    std::string_view target;
    std::vector<std::string_view> hosts;
    std::vector<std::string_view> origins;
    bool upgrade = false;
};

// The path of the WebSocket upgrade; it is not a resource.
inline constexpr std::string_view bridgePath = "/bridge";

// The query parameter that carries the secret.
inline constexpr std::string_view secretParameter = "token";

// Admits only requests addressed to exactly 127.0.0.1:<port> that carry the
// secret; a WebSocket upgrade must also come from exactly the page's origin
// http://127.0.0.1:<port>, and any Origin a plain request carries must be that
// one too.
GateVerdict checkRequest(const GateRequest& request, const BridgeSecret& secret, std::uint16_t port,
                         bool bridgeEnabled);

// The target without its query: "/index.html?x=1" gives "/index.html".
std::string_view pathOf(std::string_view target) noexcept;
} // namespace marrow
