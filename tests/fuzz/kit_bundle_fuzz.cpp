// libFuzzer target: the kit bundle reader on arbitrary bytes, with a sink
// that keeps nothing but what the reader told it. An accepted bundle names
// only samples the sink kept, each at most once per entry, never more than
// eleven entries; a refused one always undoes what it kept.
#include "library/KitBundle.h"
#include "processor/SampleDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
class CountingSink final : public marrow::BundleSampleSink
{
public:
    bool begin(const juce::String& fileName) override
    {
        if (open || fileName.isEmpty() || fileName.containsAnyOf("/\\"))
            __builtin_trap();
        open = true;
        return true;
    }
    bool write(const void*, std::size_t size) override
    {
        if (!open)
            __builtin_trap();
        bytes += size;
        return bytes <= marrow::maximumSampleFileBytes;
    }
    bool end(const juce::String& sha256) override
    {
        if (!open || sha256.length() != 64)
            __builtin_trap();
        open = false;
        entries.push_back(false);
        bytes = 0;
        return true;
    }
    std::optional<juce::String> keep(int entry) override
    {
        if (entry < 0 || static_cast<std::size_t>(entry) >= entries.size())
            __builtin_trap();
        entries[static_cast<std::size_t>(entry)] = true;
        return "/bundle/" + juce::String(entry);
    }
    void discardRest() override { finished = true; }
    void discardAll() override { discarded = true; }

    std::vector<bool> entries;
    bool open = false;
    bool finished = false;
    bool discarded = false;
    std::size_t bytes = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CountingSink sink;
    const auto reading = marrow::readKitBundle(data, size, sink);
    if (sink.entries.size() > static_cast<std::size_t>(marrow::instrumentCount))
        __builtin_trap();
    if (!reading.content)
    {
        if (reading.message.isEmpty() || !sink.discarded)
            __builtin_trap();
        return 0;
    }
    if (!sink.finished || sink.discarded)
        __builtin_trap();
    for (const auto& sample : reading.content->samples)
        if (sample && !sample->path.startsWith("/bundle/"))
            __builtin_trap();
    return 0;
}
