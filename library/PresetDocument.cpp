/*
 * Turns the processor's state into preset text and back. Reading checks the document before the
 * processor is touched, so loadPresetDocument applies only one that was accepted, and a refusal
 * travels back as the message for the page.
 */
#include "library/PresetDocument.h"

#include "common/BoundedText.h"
#include "library/DocumentEnvelope.h"
#include "library/ExchangeResult.h"
#include "processor/ProcessorAccess.h"

namespace marrow
{
namespace
{
constexpr const char* presetKind = "preset";
} // namespace

juce::String writePresetDocument(ProcessorAccess& processor)
{
    auto state = processor.presetState();
    if (state == nullptr)
        return {};
    auto document = makeDocument(presetKind);
    // release() hands the state to the document, which deletes its child elements itself.
    document->addChildElement(state.release());
    return document->toString();
}

PresetRead readPresetDocument(const void* data, std::size_t size)
{
    const auto text = decodeUtf8(data, size);
    auto read = readDocument(text ? *text : juce::String(), presetKind, presetKind);
    if (read.document == nullptr)
        return {nullptr, read.message};
    // Refusing an envelope without a child here is what lets loadPresetDocument dereference
    // state() once the document is known to be there.
    if (read.document->getFirstChildElement() == nullptr)
        return {nullptr, "Damaged preset"};
    return {std::move(read.document), {}};
}

juce::var loadPresetDocument(ProcessorAccess& processor, const juce::MemoryBlock& bytes)
{
    const auto read = readPresetDocument(bytes.getData(), bytes.getSize());
    if (read.document == nullptr)
        return messageResult(read.message);
    if (!processor.applyPresetState(*read.state()))
        return messageResult("Damaged preset");
    const auto problems = processor.sampleProblems();
    return messageResult(problems.isEmpty() ? juce::String("Loaded") : "Loaded. " + problems, "reload", true);
}
} // namespace marrow
