#pragma once

#include "panel/BridgeOptions.h"

#include <array>
#include <string_view>

namespace marrow
{
class OrvikProcessor;
class PanelSide;

// The page's 41 native functions, in the order they are registered. Their
// contract (arguments, effects, completions) is written out for the page in
// web/src/api.ts (the bank's and the song's in panel/BankFunctions.h too).
inline constexpr std::array<std::string_view, 41> nativeFunctionNames = {
    "panelNote", "getState",   "viewState", "setParam",      "gesture",    "seqLane",       "seqDetails",
    "seqSeed",   "seqMutes",   "seqSolos",  "seqBpm",        "seqSwing",   "seqAccent",     "seqEnabled",
    "fillPress", "fillEvery",  "transport", "appAction",     "kits",       "undoPoint",     "restoreUndoPoint",
    "sample",    "sampleWave", "exchange",  "dragMidi",      "update",     "audition",      "bankSelect",
    "bankCopy",  "bankPaste",  "bankClear", "bankDuplicate", "bankRename", "bankGet",       "bankPut",
    "bankMode",  "songMode",   "songLoop",  "songChain",     "syncSource", "exportChoices",
};

// The options with every native function registered, bound to the processor
// and to the side that serves the page (both must outlive the options).
// Every function runs on the message thread and completes at once, except
// "kits" "export"/"import", "sample" "load" and "exchange", which complete
// when their dialog (or render) is done.
BridgeOptions withNativeFunctions(BridgeOptions options, OrvikProcessor& processor, PanelSide& side);
} // namespace marrow
