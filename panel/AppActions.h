#pragma once

#include <juce_core/juce_core.h>

namespace marrow
{
class OrvikProcessor;
class PanelSide;

// The page's "appAction": one application action by its text.
//   "size:<width>"    posts applyScale(width / 1152), the width clamped to 576..2304
//   "zoom:<scale>"    posts applyScale(scale), clamped to 0.5..2
//   "ui:<json>"       merges a settings object into the user-interface settings
//   "outs:", "midiout:", "melodic:", "limiter:" + "1" or anything else: the
//                     processor's switches
//   "gm:0", "gm:1"    the note map
//   "reset"           defaults for everything but the note map, then a fresh page
//   "audio", "save", "load"   the standalone host's dialogs
// Anything else does nothing. Posted work is dropped when the side is gone.
// The answer is void, or for "ui:" the message for the user when the
// settings could not be saved.
juce::var runAppAction(const juce::String& action, OrvikProcessor& processor, PanelSide& side);

// The "ui:" action's merge: every property of `json` (strict JSON read as the
// stored settings are, an object, else nothing happens) replaces the stored
// one; the others stay. The page settings are rebuilt, and a changed
// start-with-last-state switch runs the quit-time save at once. Void, or
// "Can't save the settings (<reason>)" when a write failed (nothing of the
// stored files changed then).
juce::var mergeUiSettings(const juce::String& json, OrvikProcessor& processor, PanelSide& side);

// The "reset" action.
void resetToDefaults(OrvikProcessor& processor, PanelSide& side);
} // namespace marrow
