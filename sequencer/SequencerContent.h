#pragma once

#include "sequencer/Pattern.h"
#include "sequencer/SequencerSettings.h"
#include "sequencer/Song.h"

#include <array>
#include <string>
#include <vector>

namespace marrow
{

// The longest name of a bank slot, in characters.
inline constexpr int maxPatternNameLength = 32;

// Everything the sequencer keeps and saves: the sixteen patterns of the bank
// with their names (UTF-8, empty unless the musician named the slot), the
// song and the settings. The patterns live on the heap (about 315 KiB).
struct SequencerContent
{
    std::vector<Pattern> patterns = std::vector<Pattern>(bankSize);
    std::array<std::string, bankSize> names{};
    Song song;
    SequencerSettings settings;

    Pattern& pattern(int slot) { return patterns[static_cast<std::size_t>(slot)]; }
    const Pattern& pattern(int slot) const { return patterns[static_cast<std::size_t>(slot)]; }
    Pattern& currentPattern() { return pattern(settings.current); }
    const Pattern& currentPattern() const { return pattern(settings.current); }

    // A slot is empty while it holds the default pattern and no name.
    bool isEmpty(int slot) const;

    bool operator==(const SequencerContent&) const = default;
};

// Normalises every pattern, the song and the settings (names are kept as
// they are: their length is the business of whoever sets them).
void normalise(SequencerContent& content);

} // namespace marrow
