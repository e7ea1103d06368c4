/*
 * Judges versions, addresses, headers, check times and the release document with functions that
 * keep no state between calls. isAllowedWebAddress and isAllowedAddressPrefix share
 * allowedAuthority, which yields a host only when length, characters, scheme and host are all
 * acceptable. readReleaseDocument goes from size, encoding and nesting to the named fields and
 * then to the version and address rules, giving a Release only when each step holds. Refusals show
 * in the return value: false, an empty optional or an empty text.
 */
#include "panel/UpdateRules.h"

#include "common/BoundedText.h"
#include "common/JsonText.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>

namespace marrow
{
namespace
{
// The leading digits of a version piece as a number, saturated to 64 bits.
juce::int64 leadingNumber(const juce::String& piece)
{
    constexpr auto largest = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;
    for (auto c : piece)
    {
        if (c < '0' || c > '9')
            break;
        const int digit = static_cast<int>(c - '0');
        // The test comes before the multiplication, so the sum can't overflow. With
        // 922337203685477580 read so far, a 7 still fits and gives the largest value exactly,
        // while an 8 saturates. Once saturated, further digits leave the value there.
        value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
    }
    return value;
}

bool isRefusedAddressCharacter(juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'' || c == '<' || c == '>'
           || c == '\\';
}

// The host part of an allowed web address and whether a path follows it.
struct Authority
{
    juce::String host;
    bool pathFollows = false;
};

std::optional<Authority> allowedAuthority(const juce::String& address)
{
    if (address.isEmpty() || address.length() > maximumAddressLength)
        return std::nullopt;
    // The range test also refuses control characters and anything outside ASCII, so an
    // international host name must be given in its ASCII form.
    for (auto c : address)
        if (c <= 0x20 || c >= 0x7f || isRefusedAddressCharacter(c))
            return std::nullopt;

    bool loopbackOnly = false;
    juce::String rest;
    if (address.startsWith("https://"))
        rest = address.substring(8);
    else if (address.startsWith("http://"))
    {
        rest = address.substring(7);
        loopbackOnly = true;
    }
    else
        return std::nullopt;

    const int end = rest.indexOfAnyOf("/?#");
    Authority authority{end < 0 ? rest : rest.substring(0, end), end >= 0 && rest[end] == '/'};
    if (authority.host.isEmpty() || authority.host.containsChar('@'))
        return std::nullopt;
    if (loopbackOnly)
    {
        const juce::String loopback = "127.0.0.1";
        const auto port = authority.host.fromFirstOccurrenceOf(loopback + ":", false, false);
        const bool isLoopback =
            authority.host == loopback
            || (authority.host.startsWith(loopback + ":") && port.isNotEmpty() && port.containsOnly("0123456789"));
        if (!isLoopback)
            return std::nullopt;
    }
    return authority;
}

std::optional<juce::String> textField(const nlohmann::json& entry, const juce::String& name)
{
    const auto field = entry.find(name.toStdString());
    if (field == entry.end() || !field->is_string())
        return std::nullopt;
    const auto& text = field->get_ref<const std::string&>();
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size())).trim();
}

// The characters HTTP allows in a token; the space and the colon are not among them.
bool isHeaderNameCharacter(juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c < 0x80 && juce::String("!#$%&'*+-.^_`|~").containsChar(c);
}
} // namespace

bool isNewerVersion(const juce::String& a, const juce::String& b)
{
    const auto left = juce::StringArray::fromTokens(a.trim(), ".", {});
    const auto right = juce::StringArray::fromTokens(b.trim(), ".", {});
    // The longer version sets the count, so "1.2" against "1.2.0" compares three equal pieces and
    // is not newer. "1.10" against "1.9.3" is decided at the second piece, since 10 is greater
    // than 9 as a number.
    const int pieces = std::max(left.size(), right.size());
    for (int index = 0; index < pieces; ++index)
    {
        const auto mine = index < left.size() ? leadingNumber(left[index]) : 0;
        const auto theirs = index < right.size() ? leadingNumber(right[index]) : 0;
        if (mine != theirs)
            return mine > theirs;
    }
    return false;
}

bool isValidVersionText(const juce::String& version)
{
    return version.isNotEmpty() && version.length() <= maximumVersionLength && version.containsOnly("0123456789.");
}

bool passesAddressCheck(const juce::String& address, const juce::String& prefix)
{
    if (prefix.isEmpty() || !address.startsWith(prefix) || address.length() > maximumAddressLength)
        return false;
    for (auto c : address)
        if (isRefusedAddressCharacter(c))
            return false;
    return true;
}

bool isAllowedWebAddress(const juce::String& address)
{
    return allowedAuthority(address).has_value();
}

bool isAllowedAddressPrefix(const juce::String& prefix)
{
    const auto authority = allowedAuthority(prefix);
    return authority && authority->pathFollows;
}

std::optional<Release> readReleaseDocument(std::string_view text, const ReleaseFields& fields,
                                           const juce::String& prefix)
{
    // The size is tested first, so an oversized text reaches neither the decoder nor a parser. The
    // depth limit is applied here because the parse below is given none.
    if (text.size() > maximumReleaseDocumentBytes
        || !decodeUtf8(text.data(), text.size(), maximumReleaseDocumentBytes).has_value()
        || !parseJson(text, maximumReleaseDocumentDepth).has_value())
        return std::nullopt;

    // The last argument turns exceptions off: a syntax error gives a discarded value, which the
    // next test catches.
    const auto document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto entry = document.find(fields.product.toStdString());
    if (entry == document.end() || !entry->is_object())
        return std::nullopt;

    const auto version = textField(*entry, fields.version);
    const auto address = textField(*entry, fields.address);
    // Both rules see the trimmed texts, so white space around a value does no harm but white space
    // inside an address refuses it.
    if (!version || !address || !isValidVersionText(*version) || !passesAddressCheck(*address, prefix))
        return std::nullopt;
    return Release{*version, *address};
}

bool isCheckDue(juce::int64 now, juce::int64 lastCheck)
{
    // A check made exactly 86399 s ago is not due; at 86400 s it is. The first two tests leave
    // lastCheck between 1 and now, so the subtraction can't overflow.
    return now < lastCheck || lastCheck < 1 || now - lastCheck > 86399;
}

juce::String usableRequestHeader(const juce::String& header)
{
    const int colon = header.indexOfChar(':');
    // Refuses both a missing colon (-1) and an empty name (0).
    if (colon <= 0)
        return {};
    for (int index = 0; index < colon; ++index)
        if (!isHeaderNameCharacter(header[index]))
            return {};
    // Refusing everything below 0x20 keeps out carriage return and line feed, so the value can't
    // add a second header line.
    for (auto c : header)
        if (c < 0x20 || c >= 0x7f)
            return {};
    return header;
}
} // namespace marrow
