/*
 * Checks the decisions behind the update check directly, without a server, a thread or a settings
 * file. They cover which version is newer, which version texts, addresses and headers are
 * accepted, how a release document is read, when a check is due, and how stored values become a
 * configuration. The tests are mostly tables that run to both sides of each limit and print the
 * failing case. The settings test at the end rests on the address rules tested before it: an
 * endpoint or prefix that fails them is read as empty.
 */
#include "panel/UpdateRules.h"
#include "panel/UpdateSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Ends with a slash, so text added to it cannot lengthen the host name. Its 24 characters enter
// into the length limit tested below.
const juce::String prefix = "https://tavro.invalid/r/";
} // namespace

TEST(UpdateRules, VersionComparison)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool newer;
    };
    // Pieces are compared as numbers from the left until two differ: in 1.4.10 against 1.4.7 the
    // first two are equal and 10 beats 7. Equal versions are not newer in either direction. An
    // empty text counts as zeros, so any version with a piece above 0 is newer than it.
    const Case cases[] = {
        {"1.4.10", "1.4.7", true}, // piece by piece, not as text
        {"1.4.7", "1.4.7", false},
        {"1.4.7.0", "1.4.7", false}, // a missing piece counts as 0
        {"1.4.7", "1.4.7.0", false},
        {"1.4.7.1", "1.4.7", true},
        {"1.5", "1.4.7", true},
        {"2", "1.4.7", true},
        {"1.4.6", "1.4.7", false},
        {"1.3.99", "1.4.7", false},
        {" 1.4.8 ", "1.4.7", true}, // trimmed
        {"1..8", "1.0.7", true},    // an empty piece is a piece worth 0
        {"1.4.7x", "1.4.7", false}, // leading digits only
        {"1.4.8x", "1.4.7", true},
        {"x.9", "1.4.7", false},
        {"99999999999999999999999.1", "9223372036854775807.0", true}, // saturated alike; the next piece decides
        {"", "1.4.7", false},
        {"1.4.7", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marrow::isNewerVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(UpdateRules, VersionTextFromTheEndpoint)
{
    struct Case
    {
        std::string version;
        bool valid;
    };
    // Stricter than the comparison, which reads the leading digits of 1.4.8x: here just digits and
    // dots pass. The limit is 32 characters for the whole text, so "1.4." leaves room for 28 more
    // digits and the 29th is refused.
    const Case cases[] = {
        {"1.4.10", true},
        {"2", true},
        {"1.5b", false},
        {"1.4.7-rc1", false},
        {"v1.5", false},
        {"1 .5", false},
        {"", false},
        {std::string(32, '1'), true},
        {std::string(33, '1'), false},
        {"1.4." + std::string(28, '9'), true},
        {"1.4." + std::string(29, '9'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marrow::isValidVersionText(c.version), c.valid) << c.version;
}

TEST(UpdateRules, AddressCheck)
{
    struct Case
    {
        juce::String address;
        bool accepted;
    };
    // The prefix has to match exactly, including the case of https. White space, quotes, angle
    // brackets and backslashes are refused wherever they stand after it. The limit counts the
    // whole address: 24 characters of prefix and 487 more make 511, the longest accepted.
    const Case cases[] = {
        {prefix + "1.4.10", true},
        {prefix, true},
        {prefix + "a b", false},
        {prefix + "a\tb", false},
        {prefix + "a\rb", false},
        {prefix + "a\nb", false},
        {prefix + "a\"b", false},
        {prefix + "a'b", false},
        {prefix + "a<b", false},
        {prefix + "a>b", false},
        {prefix + "a\\b", false},
        {"https://tavro.invalid/x/1.5", false},
        {"https://tavro.invalid.evil.test/r/1.5", false},
        {"http://tavro.invalid/r/1.5", false},
        {"HTTPS://tavro.invalid/r/1.5", false},
        {prefix + juce::String::repeatedString("a", 511 - prefix.length()), true},
        {prefix + juce::String::repeatedString("a", 512 - prefix.length()), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marrow::passesAddressCheck(c.address, prefix), c.accepted) << c.address;
    // Every text begins with the empty string, so a plain comparison with an empty prefix would
    // let all addresses through.
    EXPECT_FALSE(marrow::passesAddressCheck(prefix + "1.5", {})) << "without a prefix nothing passes";
}

TEST(UpdateRules, WhereTheCheckerMayConnect)
{
    struct Case
    {
        const char* address;
        bool endpoint;
        bool prefix;
    };
    const Case cases[] = {
        {"https://updates.tavro.invalid/release.json", true, true},
        {"https://tavro.invalid/r/", true, true},
        {"https://tavro.invalid", true, false}, // a prefix must close its host with "/"
        {"https://tavro.invalid?x", true, false},
        {"http://127.0.0.1:8080/release", true, true},
        {"http://127.0.0.1/release", true, true},
        {"http://127.0.0.1", true, false},
        {"http://127.0.0.1:/release", false, false},
        {"http://127.0.0.1:80a/release", false, false},
        {"http://127.0.0.1.evil.test/release", false, false},
        {"http://localhost:8080/release", false, false},
        {"http://updates.tavro.invalid/release.json", false, false},
        {"ftp://tavro.invalid/r/", false, false},
        {"file:///etc/passwd", false, false},
        {"https://", false, false},
        {"https:///r/", false, false},
        {"https://user@tavro.invalid/r/", false, false},
        {"https://tavro.invalid/r/a b", false, false},
        {"https://tavro.invalid/r/\x01", false, false},
        {"", false, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(marrow::isAllowedWebAddress(c.address), c.endpoint) << c.address;
        EXPECT_EQ(marrow::isAllowedAddressPrefix(c.address), c.prefix) << c.address;
    }
}

TEST(UpdateRules, ReleaseDocuments)
{
    // The name of the product's entry, then the names of its version and address. They are matched
    // with case, so an entry called tavro is not found.
    const marrow::ReleaseFields fields{"Tavro", "version", "url"};
    struct Case
    {
        const char* name;
        std::string text;
        const char* version; // nullptr: refused
    };
    const std::string good = R"({"Tavro": {"version": "1.4.10", "url": "https://tavro.invalid/r/1.4.10"}})";
    const std::string padded = R"({"pad": ")" + std::string(65536, 'x')
                               + R"(", "Tavro": {"version": "1.5", "url": "https://tavro.invalid/r/1.5"}})";
    // The padding leaves two characters for the closing quote and brace, which brings the text to
    // exactly 65,536 bytes, the largest size accepted.
    const std::string filled = [] {
        std::string text = R"({"Tavro": {"version": "1.5", "url": "https://tavro.invalid/r/1.5"}, "pad": ")";
        text += std::string(65536 - text.size() - 2, 'x') + "\"}";
        return text;
    }();
    // A document is read whole or refused: nothing is taken from one that is cut off or has text
    // after its end. Values are trimmed before they are checked, since the address rule refuses
    // spaces; the \n after 1.5 is a JSON escape that becomes a line break and is trimmed too. The
    // deep nesting lies outside the product's entry and still refuses the document.
    const Case cases[] = {
        {"a good document", good, "1.4.10"},
        {"white space around the values",
         R"({"Tavro": {"version": " 1.5\n", "url": "  https://tavro.invalid/r/1.5 "}})", "1.5"},
        {"other products beside it", R"({"Other": 1, "Tavro": {"version": "2", "url": "https://tavro.invalid/r/2"}})",
         "2"},
        {"exactly 64 KiB", filled, "1.5"},
        {"more than 64 KiB", padded, nullptr},
        {"cut off", good.substr(0, good.size() - 3), nullptr},
        {"trailing text", good + " x", nullptr},
        {"a comment", "/* c */" + good, nullptr},
        {"a trailing comma", R"({"Tavro": {"version": "1.5", "url": "https://tavro.invalid/r/1.5",}})", nullptr},
        {"single quotes", R"({'Tavro': {'version': '1.5', 'url': 'https://tavro.invalid/r/1.5'}})", nullptr},
        {"an array at the top", "[" + good + "]", nullptr},
        {"the entry is not an object", R"({"Tavro": "1.5"})", nullptr},
        {"no entry", R"({"tavro": {"version": "1.5", "url": "https://tavro.invalid/r/1.5"}})", nullptr},
        {"a number for the version", R"({"Tavro": {"version": 2, "url": "https://tavro.invalid/r/2"}})", nullptr},
        {"a letter in the version", R"({"Tavro": {"version": "1.5a", "url": "https://tavro.invalid/r/1.5"}})", nullptr},
        {"33 characters of version",
         R"({"Tavro": {"version": ")" + std::string(33, '1') + R"(", "url": "https://tavro.invalid/r/1"}})", nullptr},
        {"an empty version", R"({"Tavro": {"version": "", "url": "https://tavro.invalid/r/1.5"}})", nullptr},
        {"a space in the address", R"({"Tavro": {"version": "1.5", "url": "https://tavro.invalid/r/1 5"}})", nullptr},
        {"a foreign address", R"({"Tavro": {"version": "1.5", "url": "https://elsewhere.test/r/1.5"}})", nullptr},
        {"no address", R"({"Tavro": {"version": "1.5"}})", nullptr},
        {"nested too deeply",
         R"({"Tavro": {"version": "1.5", "url": "https://tavro.invalid/r/1.5"}, "x": )" + std::string(40, '[')
             + std::string(40, ']') + "}",
         nullptr},
        {"invalid UTF-8", "{\"Tavro\": {\"version\": \"1.5\", \"url\": \"https://tavro.invalid/r/\xff\"}}", nullptr},
        {"empty", "", nullptr},
    };
    for (const auto& c : cases)
    {
        const auto read = marrow::readReleaseDocument(c.text, fields, prefix);
        if (c.version == nullptr)
        {
            EXPECT_FALSE(read.has_value()) << c.name;
            // A refused document has no value, so the checks below must not touch it.
            continue;
        }
        // Ends the whole test when a good document is refused, because the lines below read
        // through the optional.
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->version, c.version) << c.name;
        EXPECT_TRUE(read->address.startsWith(prefix)) << c.name;
        EXPECT_EQ(read->address, read->address.trim()) << c.name;
    }
}

TEST(UpdateRules, OnceADay)
{
    constexpr juce::int64 now = 1'800'000'000;
    constexpr juce::int64 hour = 3600;
    struct Case
    {
        const char* name;
        juce::int64 lastCheck;
        bool due;
    };
    // A full day of 86,400 seconds makes a check due and 86,399 do not. Zero and negative times
    // mean that no check is known. A last check later than now is due at once instead of blocking
    // until the clock catches up.
    const Case cases[] = {
        {"never checked", 0, true},
        {"a negative time", -5, true},
        {"23 hours ago", now - 23 * hour, false},
        {"just now", now, false},
        {"one second short of a day", now - 86399, false},
        {"a day ago", now - 86400, true},
        {"25 hours ago", now - 25 * hour, true},
        {"in the future", now + hour, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marrow::isCheckDue(now, c.lastCheck), c.due) << c.name;
}

TEST(UpdateRules, RequestHeaderFromTheSettings)
{
    struct Case
    {
        juce::String header;
        bool sent;
    };
    // A header is passed on unchanged or dropped altogether, never repaired. A line break in the
    // value would begin a further header line, so it is refused. The name must not be empty or
    // hold spaces or control characters, and text outside ASCII is refused in the value as well.
    const Case cases[] = {
        {"Accept: application/json", true},
        {"X-Release-Probe:tavro", true},
        {"Accept: a\r\nHost: elsewhere", false},
        {"Accept: a\nX: b", false},
        {"Accept application/json", false},
        {": value", false},
        {"Bad Name: value", false},
        {"Name\x7f: value", false},
        {juce::String::fromUTF8("Name: caf\xc3\xa9"), false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marrow::usableRequestHeader(c.header), c.sent ? c.header : juce::String()) << c.header;
}

TEST(UpdateSettings, StoredValuesAreCheckedAndMissingOnesTakeHarmlessDefaults)
{
    juce::PropertySet empty;
    const auto defaults = marrow::readUpdateConfig(empty);
    EXPECT_EQ(defaults.endpoint, "") << "a fresh install asks no one, not even the name server";
    EXPECT_TRUE(marrow::isAllowedAddressPrefix(defaults.addressPrefix));
    EXPECT_EQ(defaults.addressPrefix.length(), 24);
    // The top-level name .invalid is reserved and never resolves, so the default prefix cannot
    // match a page that exists.
    EXPECT_TRUE(juce::URL(defaults.addressPrefix).getDomain().endsWith(".invalid"));

    // Good and bad values are mixed in one set to show that each is judged by itself and a bad one
    // does not spoil the rest.
    juce::PropertySet stored;
    stored.setValue("endpoint", "http://updates.example.test/release.json");
    stored.setValue("releasePagePrefix", "https://tavro.example.test");
    stored.setValue("requestHeader", "Accept: a\r\nCookie: b");
    // Names the key under which the time of the last check is stored. Accepting "endpoint" would
    // let the first check write a time over the configured address.
    stored.setValue("lastCheckKey", "endpoint");
    stored.setValue("cachedVersionKey", "newest");
    stored.setValue("versionField", "v");
    const auto config = marrow::readUpdateConfig(stored);
    EXPECT_EQ(config.endpoint, "") << "no plain-http endpoint but the loopback one";
    EXPECT_EQ(config.addressPrefix, "") << "a prefix that does not close its host";
    EXPECT_EQ(config.requestHeader, "");
    // A refused key name falls back to its default, whereas a refused endpoint, prefix or header
    // becomes empty, because the checker still needs some key to store its time under.
    EXPECT_EQ(config.lastCheckKey, defaults.lastCheckKey) << "a cache key may not overwrite the configuration";
    EXPECT_EQ(config.versionKey, "newest");
    EXPECT_EQ(config.fields.version, "v");
    EXPECT_EQ(config.fields.address, defaults.fields.address);

    struct Case
    {
        const char* endpoint;
        bool asked;
    };
    // A rule on top of the address check, which accepts .invalid hosts: an endpoint whose host
    // ends in .invalid is dropped, in any case of letters and with or without a port. The word at
    // the start of a host does not matter.
    const Case endpoints[] = {
        {"https://updates.marrow.example/tavro.json", true},
        {"https://updates.marrow.invalid/tavro.json", false},
        {"https://updates.marrow.INVALID:8443/tavro.json", false},
        {"https://invalid.marrow.example/tavro.json", true},
        {"http://127.0.0.1:8080/tavro.json", true},
    };
    for (const auto& c : endpoints)
    {
        // A new set for each case, so an endpoint that is refused cannot be covered by one stored
        // before it.
        juce::PropertySet settings;
        settings.setValue("endpoint", c.endpoint);
        EXPECT_EQ(marrow::readUpdateConfig(settings).endpoint, c.asked ? c.endpoint : "") << c.endpoint;
    }
}
