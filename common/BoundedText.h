#pragma once

#include "common/FileContent.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace marrow
{
// Guards for text that comes from outside the program (saved states, preset
// and sound documents, kit files). Everything that reads such text goes
// through these, so that no input can exhaust memory or the stack, and no
// XML document type declaration (entity definitions, external files) is
// ever interpreted.

// The largest document, state or kit text that is parsed at all.
inline constexpr std::size_t maximumTextBytes = 4 * 1024 * 1024;

// Elements nested deeper than this are refused before parsing. Tavro's own
// documents nest three levels deep.
inline constexpr int maximumXmlDepth = 32;

// Whether `size` bytes are UTF-8 as RFC 3629 defines it: every character in
// its shortest form, no surrogates, nothing beyond U+10FFFF, no cut
// sequence. A juce::String holding anything else may be read past its end
// by JUCE's own code.
bool isStrictUtf8(const void* data, std::size_t size);

// UTF-8 bytes as text: refused when longer than `limit`, not strictly valid
// UTF-8 (an overlong form, a surrogate, a code point beyond U+10FFFF, a cut
// sequence), or holding a zero byte. A leading byte order mark is skipped.
std::optional<juce::String> decodeUtf8(const void* data, std::size_t size, std::size_t limit = maximumTextBytes);

// A whole file as text by the rules of decodeUtf8; nothing when it cannot be
// read, is not a regular file (a named pipe, a device, a folder: opening
// never waits and nothing is read from them), is a symbolic link and links
// are refused, or holds more than `limit` bytes (counted while reading, so a
// file that grew since it was measured is refused too).
std::optional<juce::String> readTextFile(const juce::File& file, std::size_t limit,
                                         FileLinks links = FileLinks::follow);

// Parses XML text into its root element; nullptr when the text is longer
// than maximumTextBytes, is not strictly valid UTF-8, carries a document type declaration or a processing
// instruction after the XML declaration, has "<" inside a tag or "&" that
// does not begin a character reference, nests deeper than maximumXmlDepth,
// or is not well-formed. (The framework's parser loops for ever, overflows
// its stack or reads past its input on some of these.)
std::unique_ptr<juce::XmlElement> parseBoundedXml(const juce::String& text);

// Characters that must never reach a terminal or a name as they are:
// control characters (C0, DEL, C1) and the characters that turn text around
// or break lines (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069,
// U+2028, U+2029).
bool isControlOrLayoutCharacter(juce::juce_wchar c);

// The integer at the start of a text after white space and an optional sign,
// as loose readers of version numbers expect ("1.9" is 1, "7abc" is 7);
// 0 when there is none; saturated to the range of int.
int readLeadingInteger(const juce::String& text);
} // namespace marrow
