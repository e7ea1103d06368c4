// libFuzzer target: a sound file's bytes through the sound document reader
// of a real processor. Accepted values are always inside their parameter's
// range and belong to the instrument the document names.
#include "library/SoundDocument.h"
#include "processor/OrvikProcessor.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
// Made once and never destroyed: at exit, JUCE's list of objects to delete
// at shutdown is a static that may already be gone when a static
// initialiser's destructor walks it.
marrow::OrvikProcessor& processor()
{
    [[maybe_unused]] static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static const auto samples = marrow::loadEmbeddedSampleSet();
    static auto* instance = new marrow::OrvikProcessor(samples);
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& orvik = processor();
    const auto read = marrow::readSoundDocument(orvik, data, size);
    if (read.instrument < 0)
    {
        if (read.message.isEmpty() || !read.values.empty())
            __builtin_trap();
        return 0;
    }
    if (read.values.empty() || read.message.isNotEmpty())
        __builtin_trap();
    const auto ids = orvik.instrumentParameterIds(read.instrument);
    for (const auto& [parameter, value] : read.values)
    {
        const auto& range = parameter->getNormalisableRange();
        if (!ids.contains(parameter->getParameterID()) || !(value >= range.start && value <= range.end))
            __builtin_trap();
    }
    return 0;
}
