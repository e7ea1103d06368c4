#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace marrow
{
// The root element shared by preset and sound documents:
// <MarrowWorks format="1" product="Tavro" kind="preset" version="1.4.7">.

inline constexpr const char* documentTag = "MarrowWorks";
inline constexpr const char* productName = "Tavro";
inline constexpr int documentFormat = 1;

// A new, empty envelope of the given kind ("preset" or "sound"), attributes
// in the order format, product, kind, version.
std::unique_ptr<juce::XmlElement> makeDocument(const juce::String& kind);

// Either the accepted root element or the message that refuses the text,
// never both.
struct DocumentRead
{
    std::unique_ptr<juce::XmlElement> document;
    juce::String message;
};

// Accepts a document of the expected kind in format 1. Refuses, in this
// order: text that is not XML, another root tag, product or kind ("Not a
// Tavro <noun>"); format 2 or more ("Made by a newer Tavro"); format 0 or
// less, absent or not a number ("Damaged <noun>").
DocumentRead readDocument(const juce::String& text, const juce::String& kind, const juce::String& noun);

// ".tavro" followed by the kind: ".tavropreset", ".tavrosound".
juce::String documentExtension(const juce::String& kind);
} // namespace marrow
