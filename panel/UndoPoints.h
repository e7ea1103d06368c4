#pragma once

#include "panel/BridgeOptions.h"

namespace marrow
{
class OrvikProcessor;

// What the page's undo of a kit or preset load puts back: the sound and the
// whole sequencer (bank, song, settings) as a preset document's text, with
// the kit that was current. The page keeps the text of before and after a
// load in its undo history; nothing is kept here.
//
// "undoPoint" (no arguments) answers with the current preset document text.
juce::var undoPoint(OrvikProcessor& processor);

// "restoreUndoPoint" text kitSource kitName: applies the text as a preset
// (the sequencer keeps running), makes the kit current again without changing
// the sound, and answers with the kit list, "reload" true. A text that is not
// a preset Tavro accepts changes nothing and answers with the kit list and
// "Can't undo the load".
void restoreUndoPoint(const juce::Array<juce::var>& args, NativeFunctionCompletion completion,
                      OrvikProcessor& processor);
} // namespace marrow
