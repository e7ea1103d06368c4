#pragma once

#include "panel/BridgeOptions.h"

namespace marrow
{
class OrvikProcessor;
class PanelSide;

// The page's "sample" function: argument 0 is the command, argument 1 the
// instrument (catalogue index), then the command's own arguments. Every
// command but "wave" answers with the sample list below and its message.
//   "load" i            the "Load sample…" dialog; answers when it closes
//                       ("Loaded kick.wav", the file's refusal, or the empty
//                       message when cancelled)
//   "file" i path       loads the file at `path` (a dropped file)
//   "clear" i           back to the instrument's own sound
//   "points" i s e      moves the start and end points (frames at 44100 Hz)
//   "list"              the list as it is
//   "wave" i columns    the waveform of the instrument's sample: "frames"
//                       and "peaks", `columns` (16..2048, 512 by default)
//                       pairs of the lowest and highest value in each column
//                       as signed bytes (-127..127), hexadecimal; null
//                       without a playing sample
// A command without its arguments, and any other text, answers with the list
// and the empty message.
void sampleCommand(const juce::Array<juce::var>& args, NativeFunctionCompletion completion, OrvikProcessor& processor,
                   PanelSide& side);

// The sample list: "samples" (11 entries in instrument order: null for the
// instrument's own sound, else "name" (the file name), "path", "start",
// "end", "frames" (0 when it does not play), "problem" (why it does not
// play, or empty), "format", "rate", "channels"), "edited" (the samples
// differ from the current kit's) and "msg".
juce::var makeSampleList(OrvikProcessor& processor, const juce::String& message);

// The "samples" array alone, for the snapshot.
juce::var sampleEntries(OrvikProcessor& processor);
} // namespace marrow
