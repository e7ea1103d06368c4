#include "common/BoundedText.h"

#include "common/FileContent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace marrow
{
namespace
{
// Walks the markup of an XML text the way the parser will and reports whether
// its elements stay within `maximumDepth`. It errs on the side of counting too
// deep: a tag it cannot make sense of counts as an opening one. Declarations
// other than comments and character data ("<!DOCTYPE", "<!ENTITY") refuse
// the text, since Tavro never writes them and the parser would interpret
// their entities; so do processing instructions other than a leading XML
// declaration, and "&" that does not begin a character reference.
class DepthScan
{
public:
    explicit DepthScan(std::string_view text) : text(text) {}

    bool withinDepth(int maximumDepth)
    {
        int depth = 0;
        while (position < text.size())
        {
            if (text[position] == '&' && !isCharacterReference(position))
                return false;
            if (text[position] != '<')
            {
                ++position;
                continue;
            }
            if (startsWith("<!--"))
            {
                if (!skipPast("-->", 4))
                    return false;
            }
            else if (startsWith("<![CDATA["))
            {
                if (!skipPast("]]>", 9))
                    return false;
            }
            else if (startsWith("<!"))
            {
                return false;
            }
            else if (startsWith("<?"))
            {
                // Only the XML declaration, before anything else: the parser
                // loops for ever on a processing instruction followed by text.
                if (!onlyWhiteSpaceBefore(position) || !skipPast("?>", 2))
                    return false;
            }
            else if (startsWith("</"))
            {
                if (!skipPast(">", 2))
                    return false;
                depth = std::max(0, depth - 1);
            }
            else
            {
                bool selfClosing = false;
                if (!skipTag(selfClosing))
                    return false;
                if (!selfClosing && ++depth > maximumDepth)
                    return false;
            }
        }
        return true;
    }

private:
    // One of the five predefined entities, or a numeric character reference
    // of a valid character, ending in ";". The parser reads past the end of
    // its input on a numeric reference without one, and Tavro writes no other
    // kind.
    bool isCharacterReference(std::size_t at) const
    {
        const auto rest = text.substr(at);
        for (const std::string_view named : {"&amp;", "&quot;", "&apos;", "&lt;", "&gt;"})
            if (rest.substr(0, named.size()) == named)
                return true;
        if (rest.substr(0, 2) != "&#")
            return false;
        const bool hex = rest.size() > 2 && (rest[2] == 'x' || rest[2] == 'X');
        std::size_t i = hex ? 3 : 2;
        const std::size_t firstDigit = i;
        std::uint32_t code = 0;
        for (; i < rest.size() && i - firstDigit < 8; ++i)
        {
            const char c = rest[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                break;
            code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
        }
        return i > firstDigit && i < rest.size() && rest[i] == ';' && code > 0 && code <= 0x10FFFF;
    }

    bool onlyWhiteSpaceBefore(std::size_t end) const
    {
        return text.substr(0, end).find_first_not_of(" \t\r\n") == std::string_view::npos;
    }

    bool startsWith(std::string_view prefix) const { return text.substr(position, prefix.size()) == prefix; }

    bool skipPast(std::string_view end, std::size_t from)
    {
        const auto found = text.find(end, position + from);
        if (found == std::string_view::npos)
            return false;
        position = found + end.size();
        return true;
    }

    // From "<name" to the closing ">", stepping over quoted attribute values
    // and comments (the parser skips comments between attributes too). Any
    // other "<" inside a tag, quoted or not, refuses the text: it is never
    // well-formed, and it is where the parser and this walk could part ways.
    bool skipTag(bool& selfClosing)
    {
        ++position;
        char quote = 0;
        char previous = 0;
        while (position < text.size())
        {
            const char c = text[position];
            if (c == '<')
            {
                if (quote != 0 || !startsWith("<!--") || !skipPast("-->", 4))
                    return false;
                previous = 0;
                continue;
            }
            if (c == '&' && !isCharacterReference(position))
                return false;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                selfClosing = previous == '/';
                ++position;
                return true;
            }
            previous = c;
            ++position;
        }
        return false;
    }

    std::string_view text;
    std::size_t position = 0;
};
// JUCE's own check lets overlong forms through, and its decoder then reads
// "\xc0\xbc" as "<".
bool isStrictUtf8Bytes(const unsigned char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size;)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xbf; // the range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        }
        else
            return false;
        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xbf)
                return false;
        i += length;
    }
    return true;
}
} // namespace

bool isStrictUtf8(const void* data, std::size_t size)
{
    return isStrictUtf8Bytes(static_cast<const unsigned char*>(data), size);
}

std::optional<juce::String> decodeUtf8(const void* data, std::size_t size, std::size_t limit)
{
    if (size > limit || size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    auto* bytes = static_cast<const char*>(data);
    if (size == 0)
        return juce::String();
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(bytes))
    {
        bytes += 3;
        size -= 3;
    }
    if (std::memchr(bytes, 0, size) != nullptr || !isStrictUtf8(bytes, size))
        return std::nullopt;
    return juce::String::fromUTF8(bytes, static_cast<int>(size));
}

std::optional<juce::String> readTextFile(const juce::File& file, std::size_t limit, FileLinks links)
{
    const auto bytes = readFileBytes(file, limit, links);
    if (!bytes)
        return std::nullopt;
    return decodeUtf8(bytes->getData(), bytes->getSize(), limit);
}

std::unique_ptr<juce::XmlElement> parseBoundedXml(const juce::String& text)
{
    // The scan looks at bytes and the parser at characters: they agree only
    // on strict UTF-8 (a juce::String keeps whatever bytes it was given).
    const char* utf8 = text.toRawUTF8();
    const std::string_view view(utf8, std::strlen(utf8));
    if (view.size() > maximumTextBytes || !isStrictUtf8(view.data(), view.size())
        || !DepthScan(view).withinDepth(maximumXmlDepth))
        return nullptr;
    return juce::parseXML(text);
}

bool isControlOrLayoutCharacter(juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
           || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

int readLeadingInteger(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<long long>(value * 10 + (*p - '0'), 1LL << 32);
    if (negative)
        value = -value;
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace marrow
