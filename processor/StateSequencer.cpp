/*
 * Reads and writes the SEQUENCER element: settings as attributes and, from version 9, PATTERN
 * children for the bank slots and a SONG child with its entries. Reading takes the settings first,
 * then either the lanes on the element itself into slot 0 (older versions) or the children. Values
 * go straight into the caller's content while reading, so after a false result that content may be
 * partly changed and must not be used. Attributes the writer leaves out keep what the content
 * already held, so a faithful round trip needs content that starts from the defaults.
 */
#include "processor/StateSequencer.h"

#include "processor/StateStepDetails.h"
#include "processor/StateText.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace marrow
{
namespace
{
// The lane number follows without padding: prefix "vel" and lane 3 give "vel3".
juce::String laneName(const char* prefix, int lane)
{
    return prefix + juce::String(lane);
}

// The attributes of one pattern, per lane: `<prefix><lane>`.
constexpr std::array<const char*, 10> lanePrefixes{"length", "rate", "lane",    "accent",  "vel",
                                                   "pitch",  "fill", "fillacc", "fillvel", "fillpitch"};

// Checked only from version 9 on, when the lanes have moved to the PATTERN children. In older
// states the lane attributes share the element with these.
constexpr std::array<const char*, 11> settingsAttributes{"bpm",        "swing",    "accentAmount", "mutes",
                                                         "solos",      "enabled",  "fillEvery",    "current",
                                                         "switchMode", "songMode", "seed"};

// Every attribute name of `element` is among `allowed` (a name ending in a
// lane number counts with its prefix when `lanes`), and none is repeated.
template <std::size_t count>
bool onlyAttributes(const juce::XmlElement& element, const std::array<const char*, count>& allowed, bool lanes)
{
    // Built once, on the first call, and then shared by later calls. Whole names are compared
    // rather than prefixes, so "vel03" or a lane number of laneCount or more isn't known.
    static const std::set<std::string> laneAttributes = [] {
        std::set<std::string> names;
        for (const char* prefix : lanePrefixes)
            for (int lane = 0; lane < laneCount; ++lane)
                names.insert(laneName(prefix, lane).toStdString());
        for (const char* prefix : stepDetailPrefixes)
            for (int lane = 0; lane < laneCount; ++lane)
                names.insert(laneName(prefix, lane).toStdString());
        return names;
    }();

    std::set<std::string> seen;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName(i).toStdString();
        const bool known = std::find(allowed.begin(), allowed.end(), name) != allowed.end()
                           || (lanes && laneAttributes.count(name) != 0);
        // The insert reports false when the name is already in the set, which is how a repeat is
        // found.
        if (!known || !seen.insert(name).second)
            return false;
    }
    return true;
}

// Reads typed attributes of one element, strictly.
class AttributeReader
{
public:
    // Only a reference is kept, so the XML element must outlive the reader.
    explicit AttributeReader(const juce::XmlElement& e) : element(e) {}

    // Missing, malformed and out of range all give nothing, so a caller that accepts absence has
    // to ask for the attribute first, directly or through optional().
    std::optional<int> whole(const juce::String& name, int low, int high) const
    {
        if (!element.hasAttribute(name))
            return std::nullopt;
        return parseWhole(element.getStringAttribute(name), low, high);
    }

    bool real(const juce::String& name, double low, double high, double& out) const
    {
        if (!element.hasAttribute(name))
            return false;
        const auto value = parseNumber(element.getStringAttribute(name));
        if (!value || *value < low || *value > high)
            return false;
        // Written only after the range check, so a refused value leaves the caller's setting as it
        // was.
        out = *value;
        return true;
    }

    std::optional<std::uint64_t> hex(const juce::String& name, std::size_t digits) const
    {
        if (!element.hasAttribute(name))
            return std::nullopt;
        return parseHexNumber(element.getStringAttribute(name), digits);
    }

    // Exactly "0" or "1".
    std::optional<bool> flag(const juce::String& name) const
    {
        if (!element.hasAttribute(name))
            return std::nullopt;
        const auto text = element.getStringAttribute(name);
        if (text != "0" && text != "1")
            return std::nullopt;
        return text == "1";
    }

    // An optional attribute: absent is fine, present must be valid.
    template <typename Read>
    bool optional(const juce::String& name, Read&& read) const
    {
        // The callback runs only when the attribute is present. With an absent one the result is
        // true and the target keeps its value.
        return !element.hasAttribute(name) || read();
    }

    const juce::XmlElement& element;
};

// The lane attributes of one pattern. Up to version 8 they sit on the
// SEQUENCER element (in version 2 one `length` and `rate` for every lane);
// accents count from version 8.
class LaneReader
{
public:
    LaneReader(const juce::XmlElement& element, int version, Pattern& pattern)
        : attributes(element), version(version), pattern(pattern)
    {}

    // Each lane's values are stored as soon as they are read, so a failure in lane 2 leaves lanes
    // 0 and 1 already changed.
    bool read()
    {
        for (int lane = 0; lane < laneCount; ++lane)
            if (!readLane(lane) || !readFill(lane))
                return false;
        return true;
    }

private:
    bool readLane(int lane)
    {
        const auto& element = attributes.element;
        const auto i = static_cast<std::size_t>(lane);
        // Without a lane number in the name, each pass of the loop in read() finds the same two
        // attributes in version 2, and all lanes get equal lengths and rates.
        const juce::String lengthName = version == 2 ? juce::String("length") : laneName("length", lane);
        const juce::String rateName = version == 2 ? juce::String("rate") : laneName("rate", lane);
        const auto length = attributes.whole(lengthName, 1, maxSteps);
        const auto rate = attributes.whole(rateName, 0, 5);
        const auto steps = attributes.hex(laneName("lane", lane), 16);
        // These three are required for each lane in each version read here, and nothing of the
        // lane is stored until all three are valid.
        if (!length || !rate || !steps)
            return false;
        pattern.length[i] = *length;
        pattern.rate[i] = *rate;
        pattern.steps[i] = *steps;

        if (version >= 8)
        {
            const auto accents = attributes.hex(laneName("accent", lane), 16);
            if (!accents)
                return false;
            // Accents on steps that aren't set are dropped rather than refused: steps 0x11 with
            // accents 0x13 store 0x11.
            pattern.accents[i] = *accents & *steps;
        }

        // The writer omits a row that holds only the default, so absence is normal here and leaves
        // the row as the pattern has it. The same goes for the pitches and for both fill rows.
        const auto velocities = laneName("vel", lane);
        if (element.hasAttribute(velocities)
            && !parseHexBytes(element.getStringAttribute(velocities), pattern.vel[i], minimumVelocity, maximumVelocity))
            return false;
        const auto pitches = laneName("pitch", lane);
        if (element.hasAttribute(pitches)
            && !parseHexBytes(element.getStringAttribute(pitches), pattern.pitch[i], -24, 24))
            return false;
        return true;
    }

    bool readFill(int lane)
    {
        const auto& element = attributes.element;
        const auto i = static_cast<std::size_t>(lane);
        // Unlike the velocity and pitch rows, a missing fill or fill accent is stored as 0 and
        // overwrites what the pattern held.
        std::uint64_t fill = 0;
        std::uint64_t fillAccents = 0;
        if (element.hasAttribute(laneName("fill", lane)))
        {
            const auto value = attributes.hex(laneName("fill", lane), 4);
            if (!value)
                return false;
            fill = *value;
        }
        if (element.hasAttribute(laneName("fillacc", lane)))
        {
            const auto value = attributes.hex(laneName("fillacc", lane), 4);
            if (!value)
                return false;
            fillAccents = *value;
        }
        pattern.fill[i] = static_cast<std::uint16_t>(fill);
        // Accents count only where the fill has a step: fill 0x0008 with accents 0x0018 stores
        // 0x0008. Accents without any fill become 0.
        pattern.fillAccents[i] = static_cast<std::uint16_t>(fillAccents & fill);

        const auto velocities = laneName("fillvel", lane);
        if (element.hasAttribute(velocities)
            && !parseHexBytes(element.getStringAttribute(velocities), pattern.fillVel[i], minimumVelocity,
                              maximumVelocity))
            return false;
        const auto pitches = laneName("fillpitch", lane);
        if (element.hasAttribute(pitches)
            && !parseHexBytes(element.getStringAttribute(pitches), pattern.fillPitch[i], -24, 24))
            return false;
        return true;
    }

    AttributeReader attributes;
    const int version;
    Pattern& pattern;
};

// The settings on the SEQUENCER element, as each version has them.
bool readSettings(const AttributeReader& attributes, int version, SequencerSettings& settings)
{
    const auto& element = attributes.element;
    // real() would refuse a missing tempo further down as well, but this test comes before any
    // setting has been changed.
    if (!element.hasAttribute("bpm"))
        return false;
    // Each version gate makes its attributes required from that version on. For an older state the
    // settings keep the values they came with, and an attribute that is present all the same isn't
    // read.
    if (version >= 4)
    {
        const auto mutes = attributes.whole("mutes", 0, allSlotsMask);
        if (!mutes)
            return false;
        settings.mutes = static_cast<std::uint16_t>(*mutes);
        // Solos stay optional even where mutes are required; without them the setting is left
        // alone.
        if (element.hasAttribute("solos"))
        {
            const auto solos = attributes.whole("solos", 0, allSlotsMask);
            if (!solos)
                return false;
            settings.solos = static_cast<std::uint16_t>(*solos);
        }
    }
    if (version >= 6)
    {
        const auto enabled = attributes.flag("enabled");
        if (!enabled)
            return false;
        settings.enabled = *enabled;
    }
    if (version >= 7 && !attributes.real("swing", 0.5, 0.75, settings.swing))
        return false;
    if (version >= 8 && !attributes.real("accentAmount", 0.0, 1.0, settings.accentAmount))
        return false;
    if (!attributes.real("bpm", minimumTempo, maximumTempo, settings.bpm))
        return false;

    if (element.hasAttribute("fillEvery"))
    {
        const auto bars = attributes.whole("fillEvery", 0, 16);
        // 0 means no automatic fill and is let through before the option lookup, because that
        // lookup's own 0 marks a number of bars that isn't offered. Being within 1 to 16 is
        // therefore not enough.
        if (!bars || (*bars != 0 && fillEveryOptionForBars(*bars) == 0))
            return false;
        settings.fillEvery = *bars;
    }
    if (version < 9)
        return true;

    // The chain stops at the first invalid attribute. In each callback the value_or fallback is
    // stored only when the read failed, and the false returned with it refuses the whole element,
    // so it never stands in for a bad value in an accepted state.
    return attributes.optional("current", [&] {
        const auto slot = attributes.whole("current", 0, bankSize - 1);
        settings.current = slot.value_or(0);
        return slot.has_value();
    }) && attributes.optional("switchMode", [&] {
        const auto mode = switchModeNamed(element.getStringAttribute("switchMode"));
        settings.switchMode = mode.value_or(SwitchMode::bar);
        return mode.has_value();
    }) && attributes.optional("songMode", [&] {
        const auto on = attributes.flag("songMode");
        settings.songMode = on.value_or(false);
        return on.has_value();
    }) && attributes.optional("seed", [&] {
        const auto seed = attributes.hex("seed", 16);
        settings.seed = seed.value_or(0);
        return seed.has_value();
    });
}

constexpr std::array<const char*, 2> patternAttributes{"slot", "name"};
constexpr std::array<const char*, 1> songAttributes{"loop"};
constexpr std::array<const char*, 2> entryAttributes{"slot", "repeats"};

// The length counts characters, not UTF-8 bytes. Control characters are refused, and an empty name
// passes.
bool acceptableName(const juce::String& name)
{
    if (name.length() > maxPatternNameLength)
        return false;
    for (auto c = name.getCharPointer(); !c.isEmpty(); ++c)
        if (*c < 0x20 || *c == 0x7F)
            return false;
    return true;
}

bool readPattern(const juce::XmlElement& element, SequencerContent& content, std::array<bool, bankSize>& seen)
{
    if (!onlyAttributes(element, patternAttributes, true))
        return false;
    const AttributeReader attributes(element);
    const auto slot = attributes.whole("slot", 0, bankSize - 1);
    // The slot is tested before it is used as an index. A slot that an earlier PATTERN claimed
    // refuses the bank instead of overwriting that pattern.
    if (!slot || seen[static_cast<std::size_t>(*slot)])
        return false;
    seen[static_cast<std::size_t>(*slot)] = true;
    if (element.hasAttribute("name"))
    {
        const auto name = element.getStringAttribute("name");
        if (!acceptableName(name))
            return false;
        // Stored as UTF-8, which sequencerTree() relies on when it turns the name back into a
        // juce::String.
        content.names[static_cast<std::size_t>(*slot)] = name.toStdString();
    }
    // PATTERN elements are read only from version 9 on, so the version is fixed here: lengths and
    // rates are numbered by lane and accents are required. The step details are read only once the
    // lanes are valid.
    return LaneReader(element, 9, content.pattern(*slot)).read() && readStepDetails(element, content.pattern(*slot));
}

bool readSong(const juce::XmlElement& element, Song& song)
{
    if (!onlyAttributes(element, songAttributes, false))
        return false;
    const AttributeReader attributes(element);
    // A missing loop attribute keeps the song's own setting, which is why the writer needs to
    // store it only when looping is off.
    if (!attributes.optional("loop", [&] {
            const auto loop = attributes.flag("loop");
            song.loop = loop.value_or(true);
            return loop.has_value();
        }))
        return false;

    // Entries in the state replace the song's entries instead of being added to them. A SONG
    // without children gives an empty song.
    song.count = 0;
    for (const auto* child : element.getChildIterator())
    {
        // The count is tested before an entry is stored, so the index below stays under
        // maxSongEntries, and one entry too many refuses the song instead of being cut off.
        if (!child->hasTagName("ENTRY") || child->getNumChildElements() != 0 || song.count >= maxSongEntries
            || !onlyAttributes(*child, entryAttributes, false))
            return false;
        const AttributeReader entry(*child);
        const auto slot = entry.whole("slot", 0, bankSize - 1);
        const auto repeats = entry.whole("repeats", 1, maxRepeats);
        if (!slot || !repeats)
            return false;
        // The increment comes after the index is taken: the first entry goes to position 0 and
        // leaves the count at 1.
        song.entries[static_cast<std::size_t>(song.count++)] = {static_cast<std::uint8_t>(*slot),
                                                                static_cast<std::uint8_t>(*repeats)};
    }
    return true;
}

bool readBank(const juce::XmlElement& element, SequencerContent& content)
{
    // Shared by all PATTERN children so that duplicates are found across them.
    std::array<bool, bankSize> seen{};
    bool songSeen = false;
    for (const auto* child : element.getChildIterator())
    {
        // A PATTERN with children of its own fails this test and ends in the last branch, as does
        // a second SONG. Patterns and song may come in any order, and slots that aren't mentioned
        // stay as the content has them.
        if (child->hasTagName("PATTERN") && child->getNumChildElements() == 0)
        {
            if (!readPattern(*child, content, seen))
                return false;
        }
        else if (child->hasTagName("SONG") && !songSeen)
        {
            songSeen = true;
            if (!readSong(*child, content.song))
                return false;
        }
        else
        {
            return false;
        }
    }
    return true;
}

template <typename Byte, std::size_t count>
bool allEqual(const std::array<Byte, count>& bytes, int value)
{
    // Comparing as int lets one test serve the velocity rows and the pitch rows, whose values may
    // be negative.
    return std::all_of(bytes.begin(), bytes.end(), [value](Byte b) { return static_cast<int>(b) == value; });
}

juce::Identifier laneIdentifier(const char* prefix, int lane)
{
    return laneName(prefix, lane);
}

// The lane attributes in the order older files have them.
void writeLanes(juce::ValueTree& tree, const Pattern& p)
{
    const auto set = [&](const juce::Identifier& name, const juce::var& value) {
        tree.setProperty(name, value, nullptr);
    };
    // Properties keep the order in which they are set, so these loops fix the order of the
    // attributes: length0, rate0, length1, rate1 and so on, then all the steps, then all the
    // accents. Merging the loops would change the saved text.
    for (int lane = 0; lane < laneCount; ++lane)
    {
        set(laneIdentifier("length", lane), p.length[static_cast<std::size_t>(lane)]);
        set(laneIdentifier("rate", lane), p.rate[static_cast<std::size_t>(lane)]);
    }
    for (int lane = 0; lane < laneCount; ++lane)
        set(laneIdentifier("lane", lane), hexNumber(p.steps[static_cast<std::size_t>(lane)], 16));
    for (int lane = 0; lane < laneCount; ++lane)
        set(laneIdentifier("accent", lane), hexNumber(p.accents[static_cast<std::size_t>(lane)], 16));
    // A row of defaults is left out, and the reader then keeps the row it was given. If
    // defaultVelocity changed, older states without the row would load with the new value.
    for (int lane = 0; lane < laneCount; ++lane)
        if (const auto& row = p.vel[static_cast<std::size_t>(lane)]; !allEqual(row, defaultVelocity))
            set(laneIdentifier("vel", lane), hexBytes(row));
    for (int lane = 0; lane < laneCount; ++lane)
        if (const auto& row = p.pitch[static_cast<std::size_t>(lane)]; !allEqual(row, 0))
            set(laneIdentifier("pitch", lane), hexBytes(row));
    for (int lane = 0; lane < laneCount; ++lane)
    {
        const auto i = static_cast<std::size_t>(lane);
        if (p.fill[i] != 0)
            set(laneIdentifier("fill", lane), hexNumber(p.fill[i], 4));
        // Fill accents without a fill aren't written, as the reader would mask them to 0 anyway.
        if (p.fill[i] != 0 && p.fillAccents[i] != 0)
            set(laneIdentifier("fillacc", lane), hexNumber(p.fillAccents[i], 4));
        // The fill's velocities and pitches don't depend on the fill having steps, so edited
        // values survive a save while the fill is empty.
        if (!allEqual(p.fillVel[i], defaultVelocity))
            set(laneIdentifier("fillvel", lane), hexBytes(p.fillVel[i]));
        if (!allEqual(p.fillPitch[i], 0))
            set(laneIdentifier("fillpitch", lane), hexBytes(p.fillPitch[i]));
    }
}
} // namespace

juce::String syncSourceName(SyncSource source)
{
    // The internal source leaves the switch and shares the return below with any value outside the
    // enumeration. These names are part of the saved format, so changing one makes existing states
    // unreadable.
    switch (source)
    {
    case SyncSource::host:
        return "host";
    case SyncSource::jack:
        return "jack";
    case SyncSource::midiClock:
        return "clock";
    case SyncSource::internal:
        break;
    }
    return "internal";
}

std::optional<SyncSource> syncSourceNamed(const juce::String& name)
{
    // Looks the name up by comparing it with what syncSourceName() gives, so the spelling is kept
    // in one place; "clock" finds midiClock. A new source must also join this list, or its saved
    // name is refused on reading. The comparison is exact, including case.
    for (const auto source : {SyncSource::internal, SyncSource::host, SyncSource::jack, SyncSource::midiClock})
        if (name == syncSourceName(source))
            return source;
    return std::nullopt;
}

juce::String switchModeName(SwitchMode mode)
{
    switch (mode)
    {
    case SwitchMode::end:
        return "end";
    case SwitchMode::now:
        return "now";
    case SwitchMode::bar:
        // Bar is also the mode the writer leaves out, so this name appears in a state only if
        // something else wrote it.
        break;
    }
    return "bar";
}

std::optional<SwitchMode> switchModeNamed(const juce::String& name)
{
    // Works like syncSourceNamed(), including the need to list each new mode here.
    for (const auto mode : {SwitchMode::bar, SwitchMode::end, SwitchMode::now})
        if (name == switchModeName(mode))
            return mode;
    return std::nullopt;
}

bool readSequencerElement(const juce::XmlElement& element, int version, SequencerContent& content)
{
    const AttributeReader attributes(element);
    if (!readSettings(attributes, version, content.settings))
        return false;
    // Older states hold a single pattern, which goes to slot 0. Their attributes aren't checked
    // for unknown names; from version 9 on they are, before any child is read.
    if (version < 9)
        return LaneReader(element, version, content.pattern(0)).read();
    return onlyAttributes(element, settingsAttributes, false) && readBank(element, content);
}

juce::ValueTree sequencerTree(const SequencerContent& content, int mutes, int fillEveryBars)
{
    // The mutes and the automatic fill come from the arguments, not from the fields of the same
    // meaning in these settings, so a caller has to pass the current values. Bits of the mutes
    // outside allSlotsMask are dropped, which keeps them in the range the reader accepts.
    const SequencerSettings& s = content.settings;
    juce::ValueTree sequencer("SEQUENCER");
    const auto set = [&](const juce::Identifier& name, const juce::var& value) {
        sequencer.setProperty(name, value, nullptr);
    };
    set("bpm", s.bpm);
    set("swing", s.swing);
    set("accentAmount", s.accentAmount);
    set("mutes", mutes & allSlotsMask);
    set("solos", static_cast<int>(s.solos & allSlotsMask));
    set("enabled", s.enabled ? 1 : 0);
    // From here on a setting is written only when it differs from its default, and each of these
    // is optional for the reader.
    if (fillEveryBars != 0)
        set("fillEvery", fillEveryBars);
    if (s.current != 0)
        set("current", s.current);
    if (s.switchMode != SwitchMode::bar)
        set("switchMode", switchModeName(s.switchMode));
    if (s.songMode)
        set("songMode", 1);
    // Sixteen hex digits cover the full 64 bits, and the reader asks for the same number of
    // digits.
    if (s.seed != 0)
        set("seed", hexNumber(s.seed, 16));

    for (int slot = 0; slot < bankSize; ++slot)
    {
        // Empty slots are skipped, so the slot number has to be stored: with only slots 0 and 5 in
        // use there are two PATTERN children, numbered 0 and 5.
        if (content.isEmpty(slot))
            continue;
        juce::ValueTree pattern("PATTERN");
        pattern.setProperty("slot", slot, nullptr);
        if (const auto& name = content.names[static_cast<std::size_t>(slot)]; !name.empty())
            pattern.setProperty("name", juce::String::fromUTF8(name.data(), static_cast<int>(name.size())), nullptr);
        writeLanes(pattern, content.pattern(slot));
        writeStepDetails(pattern, content.pattern(slot));
        sequencer.appendChild(pattern, nullptr);
    }

    const Song& song = content.song;
    // An empty song that loops is the default and needs no element. An empty one with looping off
    // is still written, or that choice would be lost.
    if (song.count > 0 || !song.loop)
    {
        juce::ValueTree songTree("SONG");
        if (!song.loop)
            songTree.setProperty("loop", 0, nullptr);
        // The clamp keeps the loop inside the entries array even if the count is out of range, and
        // the reader refuses more than maxSongEntries entries.
        for (int i = 0; i < std::clamp(song.count, 0, maxSongEntries); ++i)
        {
            const auto& entry = song.entries[static_cast<std::size_t>(i)];
            juce::ValueTree entryTree("ENTRY");
            entryTree.setProperty("slot", static_cast<int>(entry.slot), nullptr);
            entryTree.setProperty("repeats", static_cast<int>(entry.repeats), nullptr);
            songTree.appendChild(entryTree, nullptr);
        }
        sequencer.appendChild(songTree, nullptr);
    }
    return sequencer;
}
} // namespace marrow
