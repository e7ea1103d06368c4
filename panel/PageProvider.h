#pragma once

#include "panel/BridgeOptions.h"

namespace marrow
{
// The resource provider of the panel: serves the embedded page, and nothing
// else, for the paths "", "index.html", "/index.html" (with any query) and
// anything else whose last segment is exactly "index.html". The page is
// decoded from its stored form on every request.
std::optional<WebResource> providePage(const juce::String& path);

// The page as the program stores it decoded; empty if it cannot be decoded.
std::vector<std::uint8_t> decodeStoredPage();
} // namespace marrow
