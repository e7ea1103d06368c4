/*
 * Turns the stored update settings into a configuration the checker can use as it stands. Each
 * value first takes its default when missing or empty and is then checked, so defaults pass
 * through the same tests as stored values. A refused address becomes empty text, which the checker
 * and the address check treat as "ask no one" and "accept nothing".
 */
#include "panel/UpdateSettings.h"

#include "common/SettingsFile.h"

namespace marrow
{
namespace
{
const char* const configurationKeys[] = {"endpoint",         "requestHeader", "releasePagePrefix", "cachedVersionKey",
                                         "cachedAddressKey", "lastCheckKey",  "versionField",      "addressField"};

juce::String valueOr(const juce::PropertySet& settings, const char* key, const char* fallback)
{
    const auto value = settings.getValue(key);
    return value.isNotEmpty() ? value : juce::String(fallback);
}

juce::String keyNameOr(const juce::PropertySet& settings, const char* key, const char* fallback)
{
    const auto name = valueOr(settings, key, fallback);
    // The checker writes under these names. With "cachedVersionKey" set to "endpoint", caching a
    // version would replace the endpoint, so "cachedVersion" is used instead.
    for (const auto* reserved : configurationKeys)
        if (name == reserved)
            return fallback;
    return name;
}

// Names under the reserved top-level domain ".invalid" never resolve;
// looking one up would still reach the name server, so it is not asked.
bool isUnderInvalid(const juce::String& address)
{
    // Cutting at ":" drops a port, which would otherwise hide the ending.
    const auto host = juce::URL(address).getDomain().upToFirstOccurrenceOf(":", false, false);
    return host.endsWithIgnoreCase(".invalid");
}
} // namespace

juce::File updateSettingsFile()
{
    return tavroSettingsFile("Update");
}

UpdateConfig readUpdateConfig(const juce::PropertySet& settings)
{
    UpdateConfig config;
    const auto endpoint = valueOr(settings, "endpoint", "https://updates.tavro.invalid/release.json");
    config.endpoint = isAllowedWebAddress(endpoint) && !isUnderInvalid(endpoint) ? endpoint : juce::String();
    config.requestHeader = usableRequestHeader(valueOr(settings, "requestHeader", "Accept: application/json"));
    const auto prefix = valueOr(settings, "releasePagePrefix", "https://tavro.invalid/r/");
    config.addressPrefix = isAllowedAddressPrefix(prefix) ? prefix : juce::String();
    config.versionKey = keyNameOr(settings, "cachedVersionKey", "cachedVersion");
    config.addressKey = keyNameOr(settings, "cachedAddressKey", "cachedAddress");
    config.lastCheckKey = keyNameOr(settings, "lastCheckKey", "lastCheck");
    // These names are only looked up in the release document and never written to the settings, so
    // they need no check against the configuration keys.
    config.fields.version = valueOr(settings, "versionField", "version");
    config.fields.address = valueOr(settings, "addressField", "url");
    return config;
}
} // namespace marrow
