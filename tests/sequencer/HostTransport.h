#pragma once

#include "SequencerRig.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace seqtest
{

// A host's transport as a test drives it: where it is, how fast and whether
// it rolls, moved on by each block it plays. Blocks are cut where the host
// loops, as hosts cut their cycles there.
struct HostTransport
{
    double ppq = 0.0;
    double bpm = 120.0;
    bool rolling = true;
    double loopStart = 0.0;
    double loopEnd = -1.0; // no loop while below loopStart
    int beatsPerBar = 4;
    int beatUnit = 4;
    std::function<double(double ppq)> tempoAt; // when set, the tempo of a block starting at ppq

    double barBeats() const { return beatsPerBar * 4.0 / beatUnit; }

    marrow::TransportInput input() const
    {
        marrow::TransportInput t;
        t.source = marrow::SyncSource::host;
        t.rolling = rolling;
        t.positionKnown = true;
        t.ppq = ppq;
        t.bpm = bpm;
        t.barStartPpq = std::floor(ppq / barBeats() + 1e-9) * barBeats();
        t.beatsPerBar = beatsPerBar;
        t.beatUnit = beatUnit;
        return t;
    }
};

// One block as the host played it.
struct HostBlock
{
    std::int64_t frame; // the block's first frame on the rendered timeline
    int frames;
    double ppq;
    double bpm;
    bool rolling;
};

// One lane of a test pattern: rate, length, the steps that are on.
struct LaneSpec
{
    int slot;
    int rate;
    int length;
    std::uint64_t steps;
};

// Plays `total` frames through the rig in blocks whose sizes `blockSize`
// gives (by block number), the transport moving with every block; returns
// the blocks as played.
inline std::vector<HostBlock> playHost(Rig& rig, HostTransport& host, std::int64_t total,
                                       const std::function<int(int)>& blockSize)
{
    std::vector<HostBlock> played;
    const std::int64_t end = rig.now() + total;
    for (int n = 0; rig.now() < end; ++n)
    {
        if (host.tempoAt)
            host.bpm = host.tempoAt(host.ppq);
        int frames = static_cast<int>(std::min<std::int64_t>(blockSize(n), end - rig.now()));
        const double framesPerBeat = rig.sampleRate * 60.0 / host.bpm;
        const bool looping = host.rolling && host.loopEnd > host.loopStart && host.ppq < host.loopEnd;
        if (looping)
        {
            const double untilEnd = (host.loopEnd - host.ppq) * framesPerBeat;
            frames = std::max(1, std::min(frames, static_cast<int>(std::ceil(untilEnd - 1e-9))));
        }
        rig.transport = host.input();
        played.push_back({rig.now(), frames, host.ppq, host.bpm, host.rolling});
        rig.block(frames);
        if (!host.rolling)
            continue;
        host.ppq += frames / framesPerBeat;
        if (looping && host.ppq >= host.loopEnd - 1e-9)
            host.ppq = host.loopStart + (host.ppq - host.loopEnd);
    }
    return played;
}

// Where the steps of a lane sound when every step k of it starts at
// (k + w for odd k) x its beats per step from ppq 0 (w = 2 x swing - 1 for
// swung rates): in each block, on the first frame at or after its time (or
// the block's first frame for a step less than a frame before the block).
// Computed from the blocks the host played, independently of the sequencer.
inline std::vector<std::int64_t> hostOnsets(const LaneSpec& lane, double swing, const std::vector<HostBlock>& blocks,
                                            double sampleRate)
{
    const double beats = marrow::beatsPerStep(lane.rate);
    const double offset = marrow::rateSwings(lane.rate) ? 2.0 * swing - 1.0 : 0.0;
    std::vector<std::int64_t> onsets;
    for (const auto& block : blocks)
    {
        if (!block.rolling)
            continue;
        const double framesPerBeat = sampleRate * 60.0 / block.bpm;
        const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(block.ppq / beats)) - 2);
        for (std::int64_t k = first;; ++k)
        {
            const double start = (static_cast<double>(k) + ((k & 1) != 0 ? offset : 0.0)) * beats;
            double x = (start - block.ppq) * framesPerBeat;
            if (x >= block.frames)
                break;
            if (x <= -(1.0 - 1e-6))
                continue;
            if (std::abs(x - std::round(x)) < 1e-6)
                x = std::round(x);
            const auto frame = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(x)));
            if (frame < block.frames && ((lane.steps >> (k % lane.length)) & 1u) != 0)
                onsets.push_back(block.frame + frame);
        }
    }
    return onsets;
}

} // namespace seqtest
