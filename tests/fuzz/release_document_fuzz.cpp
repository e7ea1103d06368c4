// libFuzzer target: the update checker's reading of a release-information
// answer, which comes from the network. Nothing may crash or recurse without
// bound; an accepted release has a valid version and an address that passes
// the address check. The version comparison and the request header rule get
// the same bytes.
#include "panel/UpdateRules.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{
const juce::String prefix = "https://releases.example/";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const marrow::ReleaseFields fields{"Tavro", "version", "url"};
    if (const auto release = marrow::readReleaseDocument(text, fields, prefix))
    {
        if (!marrow::isValidVersionText(release->version) || !marrow::passesAddressCheck(release->address, prefix))
            __builtin_trap();
        if (marrow::isNewerVersion(release->version, release->version))
            __builtin_trap();
    }

    const auto asText = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    if (marrow::isNewerVersion(asText, asText))
        __builtin_trap();
    if (marrow::isNewerVersion(asText, "1.4.7") && marrow::isNewerVersion("1.4.7", asText))
        __builtin_trap();
    const auto header = marrow::usableRequestHeader(asText);
    if (header.containsAnyOf("\r\n"))
        __builtin_trap();
    return 0;
}
