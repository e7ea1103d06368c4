#include "library/LoopExport.h"

#include "catalogue/InstrumentTable.h"
#include "processor/ProcessorAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace marrow
{
namespace
{
constexpr int loopChannels = 2;
constexpr double maximumLoopSeconds = 600.0;

// The WAV writer converts its input through a buffer of the size it is
// given; chunks keep that buffer small next to a loop of many megabytes.
constexpr int wavChunkFrames = 1 << 16;

// Adds `frames` frames of both channels into the loop from `position` on,
// wrapping around its end; frames at negative positions (the latency) are
// dropped.
void foldInto(juce::AudioBuffer<float>& loop, const float* const (&channels)[loopChannels], int frames,
              std::int64_t position) noexcept
{
    const std::int64_t length = loop.getNumSamples();
    int offset = 0;
    if (position < 0)
    {
        const auto dropped = static_cast<int>(std::min<std::int64_t>(frames, -position));
        offset = dropped;
        position += dropped;
    }
    while (offset < frames)
    {
        const auto index = static_cast<int>(position % length);
        const auto run = static_cast<int>(std::min<std::int64_t>(frames - offset, length - index));
        for (int channel = 0; channel < loopChannels; ++channel)
            juce::FloatVectorOperations::add(loop.getWritePointer(channel, index), channels[channel] + offset, run);
        offset += run;
        position += run;
    }
}

void foldBlock(juce::AudioBuffer<float>& loop, const juce::AudioBuffer<float>& block, int frames,
               std::int64_t position) noexcept
{
    const float* const channels[loopChannels] = {block.getReadPointer(0), block.getReadPointer(1)};
    foldInto(loop, channels, frames, position);
}

// A buffer the tail is appended to: at least `frames` long, grown by half at
// a time (the end is trimmed once the tail is done).
void reach(juce::AudioBuffer<float>& buffer, std::int64_t frames)
{
    if (frames <= buffer.getNumSamples())
        return;
    const auto grown = std::max<std::int64_t>(frames, buffer.getNumSamples() + buffer.getNumSamples() / 2);
    buffer.setSize(loopChannels, static_cast<int>(grown), true, true, false);
}

// Stem k's two channels of a block of stems (left at 2k, right at 2k + 1).
void foldStem(juce::AudioBuffer<float>& stem, const juce::AudioBuffer<float>& stems, int k, int frames,
              std::int64_t position) noexcept
{
    const float* const channels[loopChannels] = {stems.getReadPointer(2 * k), stems.getReadPointer(2 * k + 1)};
    foldInto(stem, channels, frames, position);
}
} // namespace

std::optional<std::int64_t> loopLengthFrames(int bars, double tempo, double sampleRate)
{
    if (!std::isfinite(tempo) || !std::isfinite(sampleRate) || tempo <= 0.0 || sampleRate <= 0.0)
        return std::nullopt;
    const double frames = std::round(static_cast<double>(bars) * 4.0 * 60.0 / tempo * sampleRate);
    // The loop is one audio buffer, whose length is an int.
    if (!(frames >= 1.0) || frames > maximumLoopSeconds * sampleRate
        || frames > static_cast<double>(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(frames);
}

juce::String stemsTooLong(std::int64_t frames, double sampleRate)
{
    return "Can't export stems of a loop this long: " + juce::String(static_cast<double>(frames) / sampleRate, 1)
           + " s, and stems are made for loops up to "
           + juce::String(std::floor(static_cast<double>(maximumStemFrames) / sampleRate)) + " s at "
           + juce::String(sampleRate, 0) + " Hz";
}

juce::String stemName(int stem)
{
    if (stem < 0 || stem >= returnStem)
        return "fx";
    const auto id = instrumentId(slotForInstrument(stem));
    return juce::String::fromUTF8(id.data(), static_cast<int>(id.size()));
}

juce::File stemFile(const juce::File& loop, const juce::String& name)
{
    return loop.getSiblingFile(loop.getFileNameWithoutExtension() + "-" + name + ".wav");
}

std::optional<LoopAudio> renderLoopAudio(juce::AudioProcessor& copy, double sampleRate, double tempo, int bars,
                                         const std::atomic<bool>& cancel, const LoopProgressCallback& progress,
                                         LoopOptions options)
{
    const bool withStems = options.stems;
    const auto length = loopLengthFrames(bars, tempo, sampleRate);
    if (!length || (withStems && *length > maximumStemFrames))
        return std::nullopt;
    auto* access = dynamic_cast<ProcessorAccess*>(&copy);

    copy.setPlayConfigDetails(0, loopChannels, sampleRate, loopBlockFrames);
    copy.prepareToPlay(sampleRate, loopBlockFrames);
    const int latency = std::max(0, copy.getLatencySamples());

    LoopAudio result;
    result.loop.setSize(loopChannels, static_cast<int>(*length));
    result.loop.clear();
    juce::AudioBuffer<float> block(loopChannels, loopBlockFrames);
    juce::MidiBuffer midi;

    // The stems of each block go to a block of their own, folded like the loop.
    juce::AudioBuffer<float> stemBlock;
    StemFrames stemFrames{};
    if (withStems)
    {
        if (access == nullptr)
            return std::nullopt;
        result.stems.resize(stemCount);
        for (auto& stem : result.stems)
        {
            stem.setSize(loopChannels, static_cast<int>(*length));
            stem.clear();
        }
        stemBlock.setSize(2 * stemCount, loopBlockFrames);
        for (int k = 0; k < stemCount; ++k)
        {
            stemFrames.left[k] = stemBlock.getWritePointer(2 * k);
            stemFrames.right[k] = stemBlock.getWritePointer(2 * k + 1);
        }
        access->captureStemsOf(copy, &stemFrames);
    }
    const auto finish = [&] {
        if (withStems)
            access->captureStemsOf(copy, nullptr);
        copy.releaseResources();
    };

    // The copy's first `latency` frames come before the loop's first frame:
    // writing starts below 0, so that sample 0 is the start of the first step.
    std::int64_t position = -latency;
    LoopProgress state;
    // The main pass plays the loop's own steps: exactly its length on the
    // copy's timeline. Its output lags by the latency, so the main pass
    // writes the loop up to its last `latency` frames and the tail pass
    // brings them; playing `latency` frames further would start the next
    // repeat's first step, and the loop would begin with that hit twice.
    state.mainFrames = *length;

    // One block of the copy, folded into the loop (or, appending, added at
    // its place); gives the block's peak.
    const auto renderBlock = [&](int frames) {
        block.setSize(loopChannels, frames, false, false, true);
        block.clear();
        stemBlock.clear();
        copy.processBlock(block, midi);
        midi.clear();
        if (options.appendTail)
        {
            reach(result.loop, position + frames);
            for (auto& stem : result.stems)
                reach(stem, position + frames);
        }
        foldBlock(result.loop, block, frames, position);
        for (int k = 0; k < static_cast<int>(result.stems.size()); ++k)
            foldStem(result.stems[static_cast<std::size_t>(k)], stemBlock, k, frames, position);
        position += frames;
        state.renderedFrames += frames;
        if (progress)
            progress(state);
        return std::max(block.getMagnitude(0, 0, frames), block.getMagnitude(1, 0, frames));
    };
    const auto cancelled = [&] {
        if (!cancel.load())
            return false;
        finish();
        return true;
    };

    while (state.renderedFrames < state.mainFrames)
    {
        renderBlock(static_cast<int>(std::min<std::int64_t>(loopBlockFrames, state.mainFrames - state.renderedFrames)));
        if (cancelled())
            return std::nullopt;
    }

    // No new notes from here on; the voices that sound ring on into the tail,
    // which wraps around onto the loop's start.
    if (access != nullptr)
        access->stopSequencerOf(copy);
    state.inTail = true;

    const auto tailLimit = static_cast<std::int64_t>(loopTailLimitSeconds * sampleRate);
    const auto quietEnough = static_cast<std::int64_t>(loopQuietSeconds * sampleRate);
    std::int64_t quiet = 0;
    if (tailLimit >= 1)
        while (quiet < quietEnough)
        {
            const float peak = renderBlock(loopBlockFrames);
            result.tailFrames += loopBlockFrames;
            quiet = peak < loopQuietLevel ? quiet + loopBlockFrames : 0;
            if (cancelled())
                return std::nullopt;
            if (result.tailFrames >= tailLimit)
                break;
        }

    finish();
    result.renderedFrames = state.renderedFrames;
    if (options.appendTail)
    {
        const auto end = static_cast<int>(std::max(*length, position));
        result.loop.setSize(loopChannels, end, true, false, true);
        for (auto& stem : result.stems)
            stem.setSize(loopChannels, end, true, false, true);
    }
    return result;
}

juce::MemoryBlock loopWavBytes(const juce::AudioBuffer<float>& loop, double sampleRate)
{
    if (loop.getNumChannels() != loopChannels)
        return {};
    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream>(bytes, false);
        stream->preallocate(static_cast<std::size_t>(loop.getNumSamples()) * loopChannels * sizeof(float) + 1024);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(stream.get(), sampleRate, loopChannels, 32, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now

        for (int start = 0; start < loop.getNumSamples(); start += wavChunkFrames)
            if (!writer->writeFromAudioSampleBuffer(loop, start,
                                                    std::min(wavChunkFrames, loop.getNumSamples() - start)))
                return {};
        // Destroying the writer completes the header and flushes the stream.
    }
    return bytes;
}

FileExchange::LoopFiles renderLoopWav(const FileExchange::LoopRequest& request, const std::atomic<bool>& cancel)
{
    FileExchange::LoopFiles files;
    if (request.copy == nullptr)
        return files;
    const auto audio = renderLoopAudio(*request.copy, request.sampleRate, request.tempo, request.bars, cancel, {},
                                       {request.stems, request.appendTail});
    if (!audio)
        return files;
    files.loop = loopWavBytes(audio->loop, request.sampleRate);
    for (int k = 0; k < static_cast<int>(audio->stems.size()); ++k)
    {
        auto bytes = loopWavBytes(audio->stems[static_cast<std::size_t>(k)], request.sampleRate);
        if (bytes.isEmpty())
            return {};
        files.stems.push_back({stemName(k), std::move(bytes)});
    }
    return files;
}
} // namespace marrow
