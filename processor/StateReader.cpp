#include "processor/StateReader.h"

#include "catalogue/ParameterCatalogue.h"
#include "common/BoundedText.h"
#include "processor/ParameterLayout.h"
#include "processor/SetupFlags.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace marrow
{
namespace
{
std::string_view utf8View(const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    return {raw, std::strlen(raw)};
}

// A whole attribute text as a finite number: no white space, no leading "+",
// nothing after the number.
std::optional<double> parseNumber(const juce::String& text)
{
    const auto view = utf8View(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parseWhole(const juce::String& text, int low, int high)
{
    const auto value = parseNumber(text);
    if (!value || std::floor(*value) != *value || *value < low || *value > high)
        return std::nullopt;
    return static_cast<int>(*value);
}

int hexDigit(char c)
{
    return juce::CharacterFunctions::getHexDigitValue(static_cast<unsigned char>(c));
}

// Exactly `digits` hexadecimal digits (at most 16), most significant first.
std::optional<std::uint64_t> parseHexNumber(const juce::String& text, std::size_t digits)
{
    const auto view = utf8View(text);
    if (view.size() != digits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : view)
    {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

// Exactly two hexadecimal digits per byte of `bytes`, first byte first.
template <typename Byte, std::size_t count>
bool parseHexBytes(const juce::String& text, std::array<Byte, count>& bytes, int low, int high)
{
    const auto view = utf8View(text);
    if (view.size() != count * 2)
        return false;
    for (std::size_t i = 0; i < count; ++i)
    {
        const int high4 = hexDigit(view[2 * i]);
        const int low4 = hexDigit(view[2 * i + 1]);
        if (high4 < 0 || low4 < 0)
            return false;
        const auto byte = static_cast<std::uint8_t>(high4 * 16 + low4);
        const int value = std::is_signed_v<Byte> ? static_cast<int>(static_cast<std::int8_t>(byte)) : byte;
        if (value < low || value > high)
            return false;
        bytes[i] = static_cast<Byte>(value);
    }
    return true;
}

juce::String laneName(const char* prefix, int lane)
{
    return prefix + juce::String(lane);
}

class SequencerReader
{
public:
    SequencerReader(const juce::XmlElement& element, int version, Pattern& pattern)
        : element(element), version(version), pattern(pattern)
    {}

    bool read()
    {
        if (!element.hasAttribute("bpm"))
            return false;
        if (version >= 4)
        {
            const auto mutes = wholeAttribute("mutes", 0, allSlotsMask);
            if (!mutes)
                return false;
            pattern.mutes = static_cast<std::uint16_t>(*mutes);
            if (element.hasAttribute("solos"))
            {
                const auto solos = wholeAttribute("solos", 0, allSlotsMask);
                if (!solos)
                    return false;
                pattern.solos = static_cast<std::uint16_t>(*solos);
            }
        }
        if (version >= 6)
        {
            const auto enabled = element.getStringAttribute("enabled");
            if (!element.hasAttribute("enabled") || (enabled != "0" && enabled != "1"))
                return false;
            pattern.enabled = enabled == "1";
        }
        if (version >= 7 && !realAttribute("swing", 0.5, 0.75, pattern.swing))
            return false;
        if (version >= 8 && !realAttribute("accentAmount", 0.0, 1.0, pattern.accentAmount))
            return false;
        if (!realAttribute("bpm", 30.0, 300.0, pattern.bpm))
            return false;

        for (int lane = 0; lane < laneCount; ++lane)
            if (!readLane(lane) || !readFill(lane))
                return false;

        if (element.hasAttribute("fillEvery"))
        {
            const auto bars = wholeAttribute("fillEvery", 0, 16);
            if (!bars || (*bars != 0 && *bars != 2 && *bars != 4 && *bars != 8 && *bars != 16))
                return false;
            pattern.fillEvery = *bars;
        }
        return true;
    }

private:
    std::optional<int> wholeAttribute(const juce::String& name, int low, int high) const
    {
        if (!element.hasAttribute(name))
            return std::nullopt;
        return parseWhole(element.getStringAttribute(name), low, high);
    }

    bool realAttribute(const juce::String& name, double low, double high, double& out) const
    {
        if (!element.hasAttribute(name))
            return false;
        const auto value = parseNumber(element.getStringAttribute(name));
        if (!value || *value < low || *value > high)
            return false;
        out = *value;
        return true;
    }

    std::optional<std::uint64_t> hexAttribute(const juce::String& name, std::size_t digits) const
    {
        if (!element.hasAttribute(name))
            return std::nullopt;
        return parseHexNumber(element.getStringAttribute(name), digits);
    }

    bool readLane(int lane)
    {
        const auto i = static_cast<std::size_t>(lane);
        const juce::String lengthName = version == 2 ? juce::String("length") : laneName("length", lane);
        const juce::String rateName = version == 2 ? juce::String("rate") : laneName("rate", lane);
        const auto length = wholeAttribute(lengthName, 1, maxSteps);
        const auto rate = wholeAttribute(rateName, 0, 5);
        const auto steps = hexAttribute(laneName("lane", lane), 16);
        if (!length || !rate || !steps)
            return false;
        pattern.length[i] = *length;
        pattern.rate[i] = *rate;
        pattern.steps[i] = *steps;

        if (version >= 8)
        {
            const auto accents = hexAttribute(laneName("accent", lane), 16);
            if (!accents)
                return false;
            pattern.accents[i] = *accents & *steps;
        }

        const auto velocities = laneName("vel", lane);
        if (element.hasAttribute(velocities)
            && !parseHexBytes(element.getStringAttribute(velocities), pattern.vel[i], 1, 127))
            return false;
        const auto pitches = laneName("pitch", lane);
        if (element.hasAttribute(pitches)
            && !parseHexBytes(element.getStringAttribute(pitches), pattern.pitch[i], -24, 24))
            return false;
        return true;
    }

    bool readFill(int lane)
    {
        const auto i = static_cast<std::size_t>(lane);
        std::uint64_t fill = 0;
        std::uint64_t fillAccents = 0;
        if (element.hasAttribute(laneName("fill", lane)))
        {
            const auto value = hexAttribute(laneName("fill", lane), 4);
            if (!value)
                return false;
            fill = *value;
        }
        if (element.hasAttribute(laneName("fillacc", lane)))
        {
            const auto value = hexAttribute(laneName("fillacc", lane), 4);
            if (!value)
                return false;
            fillAccents = *value;
        }
        pattern.fill[i] = static_cast<std::uint16_t>(fill);
        pattern.fillAccents[i] = static_cast<std::uint16_t>(fillAccents & fill);

        const auto velocities = laneName("fillvel", lane);
        if (element.hasAttribute(velocities)
            && !parseHexBytes(element.getStringAttribute(velocities), pattern.fillVel[i], 1, 127))
            return false;
        const auto pitches = laneName("fillpitch", lane);
        if (element.hasAttribute(pitches)
            && !parseHexBytes(element.getStringAttribute(pitches), pattern.fillPitch[i], -24, 24))
            return false;
        return true;
    }

    const juce::XmlElement& element;
    const int version;
    Pattern& pattern;
};

// Children the processor keeps out of a loaded state: the mute switches,
// `fill` and `fill_every` travel in the SEQUENCER element, and "accent" was a
// parameter of older versions.
bool isSkippedChild(const juce::String& id)
{
    return id.startsWith("mute_") || id == "fill" || id == "fill_every" || id == "accent";
}

// The largest plain value of a catalogue parameter.
double parameterMaximum(const ParameterInfo& info)
{
    switch (info.kind)
    {
    case ParameterKind::choice:
        return static_cast<double>(info.options.size()) - 1.0;
    case ParameterKind::onOff:
        return 1.0;
    case ParameterKind::integer:
        break;
    }
    return 127.0;
}

// Parameters that older states lack, with the value they take.
struct FilledIn
{
    std::string_view id;
    double value;
    int upToVersion;
};

constexpr std::array<FilledIn, 15> filledIn{{
    {"bd_c_rev", 0, 4},
    {"bd_c_dly", 0, 4},
    {"hat_choke", 1, 8},
    {"bd_c_pan", 64, 8},
    {"sd_c_pan", 64, 8},
    {"lt_c_pan", 64, 8},
    {"mt_c_pan", 64, 8},
    {"ht_c_pan", 64, 8},
    {"rs_pan", 64, 8},
    {"hc_pan", 64, 8},
    {"chh_pan", 64, 8},
    {"ohh_pan", 64, 8},
    {"rc_pan", 64, 8},
    {"cr_pan", 64, 8},
    {"dly_pp", 0, 8},
}};

bool readParameters(const juce::XmlElement& root, const juce::XmlElement* sequencer, int version, juce::ValueTree& tree)
{
    const auto catalogue = parameterCatalogue();
    std::array<std::optional<double>, catalogueParameterCount> values{};

    for (const auto* child : root.getChildIterator())
    {
        if (child == sequencer)
            continue;
        const auto id = child->getStringAttribute("id");
        if (child->hasAttribute("id") && isSkippedChild(id))
            continue;
        if (!child->hasTagName("PARAM") || !child->hasAttribute("id") || !child->hasAttribute("value"))
            return false;
        const int index = parameterIndex(utf8View(id));
        if (index < 0 || index >= catalogueParameterCount)
            return false;
        auto& slot = values[static_cast<std::size_t>(index)];
        const auto value = parseNumber(child->getStringAttribute("value"));
        if (slot.has_value() || !value || *value < 0.0
            || *value > parameterMaximum(catalogue[static_cast<std::size_t>(index)]))
            return false;
        slot = *value;
    }

    for (const auto& item : filledIn)
    {
        const int index = parameterIndex(item.id);
        if (index < 0 || version > item.upToVersion)
            continue;
        auto& slot = values[static_cast<std::size_t>(index)];
        if (!slot.has_value())
            slot = item.value;
    }

    tree = juce::ValueTree(parameterTreeStateType);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (!values[i].has_value())
            return false;
        const juce::String id =
            juce::String::fromUTF8(catalogue[i].id.data(), static_cast<int>(catalogue[i].id.size()));
        tree.appendChild(juce::ValueTree("PARAM", {{"id", id}, {"value", *values[i]}}), nullptr);
    }
    return true;
}

StateSetup readSetup(const juce::XmlElement& root)
{
    const auto number = [&](const char* name) {
        return root.hasAttribute(name) ? parseNumber(root.getStringAttribute(name)) : std::nullopt;
    };
    const auto viewSize = [&](const char* name) {
        const auto value = number(name);
        return value ? SetupFlags::clampViewSize(static_cast<int>(std::clamp(*value, 0.0, 8192.0))) : 0;
    };
    const auto on = [&](const char* name) {
        const auto value = number(name);
        return value && *value == 1.0;
    };

    StateSetup setup;
    if (const auto scale = number("uiScale"))
        setup.uiScale = SetupFlags::clampScale(static_cast<float>(*scale));
    setup.uiWidth = viewSize("uiW");
    setup.uiHeight = viewSize("uiH");
    setup.separateOutputs = on("separateOutputs");
    setup.midiOutput = SetupFlags::midiOutputCapability && on("midiOut");
    setup.melodicToms = on("melodicToms");
    if (root.hasAttribute("view"))
        if (const auto view = root.getStringAttribute("view"); view.length() <= maximumViewTextLength)
            setup.view = view;
    return setup;
}

StoredKitIdentity readKitIdentity(const juce::XmlElement& root)
{
    StoredKitIdentity kit;
    const auto source = kitSourceFromCode(root.getStringAttribute("kitSrc"));
    if (source != KitSource::none)
    {
        kit.source = source;
        kit.name = root.getStringAttribute("kitName").substring(0, maximumKitNameLength);
    }
    kit.edited = !root.hasAttribute("kitEdited") || readLeadingInteger(root.getStringAttribute("kitEdited")) != 0;
    return kit;
}
} // namespace

std::optional<ReadState> readState(const juce::XmlElement& root)
{
    if (!root.hasTagName(parameterTreeStateType.toString()) || !root.hasAttribute("version"))
        return std::nullopt;
    const auto version = parseWhole(root.getStringAttribute("version"), 1, stateFormatVersion);
    if (!version)
        return std::nullopt;

    ReadState state;
    state.version = *version;
    const juce::XmlElement* sequencer = nullptr;
    if (state.version >= 2)
    {
        sequencer = root.getChildByName("SEQUENCER");
        if (sequencer == nullptr || !SequencerReader(*sequencer, state.version, state.pattern).read())
            return std::nullopt;
    }
    if (!readParameters(root, sequencer, state.version, state.parameters))
        return std::nullopt;
    if (state.version >= 9 && root.hasAttribute("limiter"))
    {
        const auto limiter = root.getStringAttribute("limiter");
        if (limiter != "0" && limiter != "1")
            return std::nullopt;
        state.limiter = limiter == "1";
    }
    state.setup = readSetup(root);
    state.kit = readKitIdentity(root);
    return state;
}
} // namespace marrow
