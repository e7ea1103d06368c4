#pragma once

#include "processor/KitModel.h"

#include <juce_core/juce_core.h>

namespace marrow
{
class OrvikProcessor;

// The answer of a kit command: the message for the page (empty when there is
// nothing to report) and whether the page must read the whole state again.
struct KitCommandResult
{
    juce::String message;
    bool reload = false;
};

// "save": writes the current user kit under its own name; nothing happens
// (empty message) when the current kit is not a named user kit.
KitCommandResult kitSave(OrvikProcessor& processor);

// "saveAs": writes the current sound as a user kit under the sanitised name,
// replacing a kit of that name in any letter case, and makes it current.
KitCommandResult kitSaveAs(OrvikProcessor& processor, const juce::String& name);

// "delete": deletes a user kit; deleting the current one leaves the sound as
// "Custom" with no kit.
KitCommandResult kitDelete(OrvikProcessor& processor, const juce::String& name);

// "load": applies a factory or user kit and makes it current.
KitCommandResult kitLoad(OrvikProcessor& processor, KitSource source, const juce::String& name);

// Makes a kit current again without touching the sound (the undo of a kit
// load): a factory kit by its exact name or a user kit from the kit folder,
// its values the reference the edited mark compares with. A kit that is gone,
// and no kit at all, leave the sound as "Custom" with no kit. No message.
void kitIdentify(OrvikProcessor& processor, KitSource source, const juce::String& name);

// The import of a chosen file's text (a kit file or a preset document):
// saved as a new user kit under a free name, then applied and made current.
// `fileBaseName` names the kit when the file does not.
KitCommandResult kitImport(OrvikProcessor& processor, const juce::String& text, const juce::String& fileBaseName);

// The import of a kit bundle: its samples unpacked into the samples folder,
// then imported as kitImport does.
KitCommandResult kitImportBundle(OrvikProcessor& processor, const juce::File& bundle);

// The folder kit bundles unpack their samples into: "Samples" in the kit
// folder (which lists only kit files); File() without a kit folder.
juce::File samplesFolder(OrvikProcessor& processor);

// The end of every import: the values and samples saved as a new user kit
// under a free form of `name`, then applied and made current.
KitCommandResult kitImportValues(OrvikProcessor& processor, const juce::String& name, const KitValues& values,
                                 const KitSamples& samples);
} // namespace marrow
