#pragma once

#include "panel/BridgeOptions.h"

namespace marrow
{
class OrvikProcessor;
class PanelSide;

// The page's "kits" function: argument 0 is the command, then its
// arguments; the completion always receives the kit list (StateSnapshot.h)
// with the command's message, and "reload" true when the page must read a
// new snapshot.
//   "load" source name   a factory ("f", exact name) or user ("u") kit
//   "save"               the current user kit under its own name
//   "saveAs" name        the current sound as a user kit
//   "delete" name        a user kit
//   "export"             the current kit to a file the user picks
//   "import"             a kit file or preset the user picks, as a new user kit
// A command without its arguments, and any other text, answers with the
// empty message. "export" and "import" answer when their dialog is done;
// never when the side was destroyed first.
void kitCommand(const juce::Array<juce::var>& args, NativeFunctionCompletion completion, OrvikProcessor& processor,
                PanelSide& side);
} // namespace marrow
