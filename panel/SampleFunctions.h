#pragma once

#include "panel/BridgeOptions.h"

#include <optional>

namespace marrow
{
class OrvikProcessor;
class PanelSide;
class SampleLibrary;

// The page's "sample" function: argument 0 is the command, argument 1 the
// instrument (catalogue index), then the command's own arguments. Every
// command answers with the sample list below and its message.
//   "load" i            the "Load sample…" dialog; answers when it closes
//                       ("Loaded kick.wav", the file's refusal, or the empty
//                       message when cancelled)
//   "file" i path       loads the file at `path` (a dropped file)
//   "clear" i           back to the instrument's own sound
//   "points" i s e      moves the start and end points (frames at 44100 Hz)
//   "list"              the list as it is
//   "target" i          a file dropped on the page goes to instrument i
//                       (-1 or above 10: nowhere) until the next "target"
// A command without its arguments, and any other text, answers with the list
// and the empty message.
void sampleCommand(const juce::Array<juce::var>& args, NativeFunctionCompletion completion, OrvikProcessor& processor,
                   PanelSide& side);

// The page's "sampleWave" function (instrument, columns): the waveform of
// the instrument's sample, "frames" and "peaks", `columns` (16..2048, 512 by
// default) pairs of the lowest and highest value in each column as signed
// bytes (-127..127), hexadecimal; nothing without a playing sample.
void sampleWave(const juce::Array<juce::var>& args, NativeFunctionCompletion completion, OrvikProcessor& processor);

// The sample list: "samples" (11 entries in instrument order: null for the
// instrument's own sound, else "name" (the file name), "path", "start",
// "end", "frames" (0 when it does not play), "problem" (why it does not
// play, or empty), "format", "rate", "channels"), "edited" (the samples
// differ from the current kit's) and "msg".
juce::var makeSampleList(OrvikProcessor& processor, const juce::String& message);

// Whether the samples differ from the current kit's (the kit list's
// "samplesEdited").
bool samplesEdited(OrvikProcessor& processor);

// A file the user dropped on the web view, which asks to load it as a page
// (WebKitGTK's own answer to a drop the page does not take): a "file:" URL
// loads into the drop target and gives the sample list for the "samples"
// event ("Drop the file on an instrument" without a target); any other URL
// gives nothing and is left to the web view.
std::optional<juce::var> sampleFileDropped(OrvikProcessor& processor, SampleLibrary& library, const juce::String& url);
} // namespace marrow
