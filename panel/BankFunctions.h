#pragma once

#include "panel/BridgeOptions.h"

#include <juce_core/juce_core.h>

namespace marrow
{
class OrvikProcessor;

// The page's functions for the bank of patterns, the song and the sync
// choice. A slot is 0..15 (the page shows A1..A8, B1..B8); a call with a
// slot outside that, or without its argument, changes nothing. The current
// slot's pattern is edited through the pattern functions ("seqLane" and the
// rest).
//
// "bankSelect" slot: the slot becomes the current one (edited) and plays,
//     taking over as the switch mode says.
// "bankCopy" slot: keeps a copy of the slot (pattern and name).
// "bankPaste" slot: writes the copy into the slot; completes with true, or
//     false when nothing was copied.
// "bankClear" slot: empties the slot.
// "bankDuplicate" slot: copies the slot into the next empty one after it;
//     completes with that slot, or -1 when the bank is full.
// "bankRename" slot, name: at most 32 characters are kept, control
//     characters dropped.
// "bankGet" slot: completes with the slot as BankSnapshot.h's slotObject
//     gives it (null for a slot outside 0..15).
// "bankPut" slot, slot object: writes a whole slot in that layout (an undo);
//     completes with true, or false when the object is not one.
// "bankMode" "bar" | "end" | "now": when a chosen slot takes over.
// "songMode" flag, "songLoop" flag.
// "songChain" [[slot, repeats], ...]: the whole chain (up to 64 entries,
//     slots 0..15, repeats 1..99; entries that are not such pairs are
//     skipped); completes with the chain as stored.
// "syncSource" "internal" | "host" | "jack" | "clock": followed only when
//     the processor offers it (the snapshot's "sync" "choices").
BridgeOptions withBankFunctions(BridgeOptions options, OrvikProcessor& processor);
} // namespace marrow
