/*
 * Writes and checks the envelope around preset and sound documents. makeDocument stamps a new root
 * with the shared constants and the caller's kind, and readDocument tests parsed text against the
 * same tag and product, so a change to either constant also turns away documents written before
 * it.
 */
#include "library/DocumentEnvelope.h"

#include "common/Version.h"

#include "common/BoundedText.h"

namespace marrow
{
std::unique_ptr<juce::XmlElement> makeDocument(const juce::String& kind)
{
    auto document = std::make_unique<juce::XmlElement>(documentTag);
    document->setAttribute("format", documentFormat);
    document->setAttribute("product", productName);
    document->setAttribute("kind", kind);
    document->setAttribute("version", juce::String(tavroVersion.data(), tavroVersion.size()));
    return document;
}

DocumentRead readDocument(const juce::String& text, const juce::String& kind, const juce::String& noun)
{
    auto root = parseBoundedXml(text);
    // Both attributes must be present as well as equal, because a missing one reads as an empty
    // string.
    if (root == nullptr || root->getTagName() != documentTag || !root->hasAttribute("product")
        || root->getStringAttribute("product") != productName || !root->hasAttribute("kind")
        || root->getStringAttribute("kind") != kind)
        return {nullptr, juce::String("Not a ") + productName + " " + noun};

    // Reads the leading integer the way older builds did: "1.9" is format 1,
    // letters or nothing are 0.
    const int format = readLeadingInteger(root->getStringAttribute("format"));
    if (format >= 2)
        return {nullptr, juce::String("Made by a newer ") + productName};
    if (format <= 0)
        return {nullptr, "Damaged " + noun};
    // The root moves to the caller, and the empty message marks success.
    return {std::move(root), {}};
}

juce::String documentExtension(const juce::String& kind)
{
    return "." + juce::String(productName).toLowerCase() + kind;
}
} // namespace marrow
