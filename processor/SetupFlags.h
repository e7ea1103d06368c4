#pragma once

#include <algorithm>
#include <atomic>

namespace marrow
{
// The processor's setup: what it can do, what the user switched on, and the
// editor's scale and size. The saved state keeps them; the page reads and
// sets them; the audio thread reads melodic toms once per block.
struct SetupFlags
{
    // Capabilities. MIDI output is always offered: with `midiOutput` on, the
    // sequencer's notes leave through the audio device's own MIDI port
    // (Tavro's JACK device) in the program, through the host's MIDI buffer in
    // a plug-in. Separate outputs (one stereo pair per instrument beside the
    // main pair) are a plug-in's buses, which a host can route, and the
    // program's own JACK ports; private copies have none. The processor sets
    // the capability once, at construction. The saved state
    // keeps the switches ("separateOutputs", "midiOut") and the page shows
    // them.
    bool separateOutputsCapability = false;
    static constexpr bool midiOutputCapability = true;

    // The editor's size: the page's design size of 1152 x 720 times a scale
    // of 0.5..2, so from 576 x 360 to 2304 x 1440. A size the user drags is
    // kept from the smallest one up to maximumViewSize.
    static constexpr int baseWidth = 1152;
    static constexpr int baseHeight = 720;
    static constexpr float minimumScale = 0.5f;
    static constexpr float maximumScale = 2.0f;
    static constexpr int minimumWidth = static_cast<int>(baseWidth * minimumScale);
    static constexpr int minimumHeight = static_cast<int>(baseHeight * minimumScale);
    static constexpr int maximumWidth = static_cast<int>(baseWidth * maximumScale);
    static constexpr int maximumViewSize = 8192;

    std::atomic<bool> separateOutputs{false};
    std::atomic<bool> midiOutput{false};
    std::atomic<bool> melodicToms{false};
    std::atomic<float> uiScale{1.0f};
    std::atomic<int> uiWidth{0}; // 0: not set yet
    std::atomic<int> uiHeight{0};

    static float clampScale(float scale) noexcept
    {
        return scale >= minimumScale ? std::min(scale, maximumScale) : minimumScale;
    }
    static int clampViewSize(int size) noexcept { return std::clamp(size, 0, maximumViewSize); }
};
} // namespace marrow
