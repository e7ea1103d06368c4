#pragma once

#include "sequencer/Pattern.h"
#include "sequencer/RecordMirror.h"
#include "sequencer/SequencerSettings.h"
#include "sequencer/Song.h"

#include <array>

namespace marrow
{

static_assert(sizeof(Pattern) == 19672 && RecordMirror<Pattern>::wordCount == 2459);
static_assert(sizeof(SequencerSettings) == 72 && sizeof(Song) == 136);

// Everything the message side publishes for the audio thread: one mirror per
// bank slot, one for the song, one for the settings, each with its own
// publication counter (RecordMirror.h has the protocol). The writer
// publishes a pattern before the settings that choose it, so a reader that
// copies the settings first never sees a choice of a slot older than the
// slot's content. About 315 KiB: allocated once, by the store.
struct SequencerMirrors
{
    std::array<RecordMirror<Pattern>, bankSize> slots;
    RecordMirror<Song> song;
    RecordMirror<SequencerSettings> settings;
};

} // namespace marrow
