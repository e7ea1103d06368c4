#pragma once

#include "panel/UpdateRules.h"

#include <juce_data_structures/juce_data_structures.h>

namespace marrow
{
// The update settings file, Update.settings in "Marrow Works/Tavro" below
// the per-user application data folder (~/.config on Linux). The update
// checker keeps the newest release it saw and the time of its last check
// there, and reads where and how to ask from it:
//
//   key                 default
//   "endpoint"          https://updates.tavro.invalid/release.json
//   "requestHeader"     Accept: application/json
//   "releasePagePrefix" https://tavro.invalid/r/
//   "cachedVersionKey"  cachedVersion   (the key the cached version is kept under)
//   "cachedAddressKey"  cachedAddress
//   "lastCheckKey"      lastCheck
//   "versionField"      version         (the release document's field names)
//   "addressField"      url
//
// The default endpoint and prefix lie under ".invalid", a domain that never
// resolves; an endpoint there is not asked at all (not even the name
// server), so an installation that was not given an endpoint asks no one.
juce::File updateSettingsFile();

// The largest update settings file read; a larger one is replaced.
inline constexpr juce::int64 maximumUpdateSettingsBytes = 64 * 1024;

struct UpdateConfig
{
    // Empty when the stored endpoint is not an allowed web address or lies
    // under ".invalid": the checker then makes no request.
    juce::String endpoint;
    // Empty when none is to be sent.
    juce::String requestHeader;
    // Empty when the stored prefix is not allowed: no address passes.
    juce::String addressPrefix;
    juce::String versionKey;
    juce::String addressKey;
    juce::String lastCheckKey;
    ReleaseFields fields;
};

// The configuration in `settings`, each value checked: a missing or empty
// value takes its default; an endpoint under ".invalid" (the default) is
// left empty; an endpoint or prefix that is not allowed
// (isAllowedWebAddress, isAllowedAddressPrefix) and a request header that is
// not one clean line are dropped; a key name that would overwrite one of the
// configuration keys takes its default.
UpdateConfig readUpdateConfig(const juce::PropertySet& settings);
} // namespace marrow
