#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace marrow
{
// The rules the update checker applies to what it reads: from its own
// settings file and from the release-information endpoint, whose answer is
// treated as hostile. Plain functions, free of threads and files.

// A release as the endpoint or the cache names it.
struct Release
{
    juce::String version;
    juce::String address;

    bool operator==(const Release&) const = default;
};

// Whether version `a` is newer than version `b`: both trimmed and split at
// every "." (an empty piece counts), each piece read as the integer its
// leading digits make (0 without any, saturated to 64 bits), compared from
// the left with missing pieces as 0; the first difference decides.
bool isNewerVersion(const juce::String& a, const juce::String& b);

// A version as the endpoint may send it: 1 to 32 characters, only digits and
// ".".
inline constexpr int maximumVersionLength = 32;
bool isValidVersionText(const juce::String& version);

// Whether `address` may be opened as a release page: it starts with
// `prefix`, is at most 511 characters long and holds no space, tab, carriage
// return, line feed, quote, apostrophe, "<", ">" or backslash. An empty
// prefix accepts nothing.
inline constexpr int maximumAddressLength = 511;
bool passesAddressCheck(const juce::String& address, const juce::String& prefix);

// Where the checker may connect, and what a release-page prefix may be:
// "https://" and a host, or the loopback address "http://127.0.0.1" (with an
// optional port) that tests serve from. Nothing else, and nothing holding
// white space, control characters or characters the address check refuses.
bool isAllowedWebAddress(const juce::String& address);

// A release-page prefix must also end its host part with "/", so that the
// plain prefix test pins the host: "https://maker.example" would let
// "https://maker.example.evil.test/" through.
bool isAllowedAddressPrefix(const juce::String& prefix);

// The names the release document is read by: the product's property and
// the two fields of the object under it.
struct ReleaseFields
{
    juce::String product = "Tavro";
    juce::String version;
    juce::String address;
};

// The largest release document read, in bytes.
inline constexpr std::size_t maximumReleaseDocumentBytes = 65536;

// How deep a release document may nest its arrays and objects.
inline constexpr int maximumReleaseDocumentDepth = 16;

// Reads a release document: UTF-8 JSON (strict: no comments, no trailing
// text) of at most maximumReleaseDocumentBytes, nested at most
// maximumReleaseDocumentDepth deep, whose top-level object holds under the
// product's name an object with the version and address fields as text.
// Both are trimmed; the version must be valid and the address pass the
// address check with `prefix`. Nothing otherwise.
std::optional<Release> readReleaseDocument(std::string_view text, const ReleaseFields& fields,
                                           const juce::String& prefix);

// Whether a check is due: the last check (whole seconds since 1970) is
// absent (below 1), later than now, or more than a day (86399 s) ago.
bool isCheckDue(juce::int64 now, juce::int64 lastCheck);

// A request header from the settings: one line "Name: value" of printable
// ASCII with a token as its name. Anything else gives the empty text (no
// header is sent).
juce::String usableRequestHeader(const juce::String& header);
} // namespace marrow
