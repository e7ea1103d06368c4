#pragma once

#include "library/ScriptedDialogs.h"
#include "processor/StateFixture.h"
#include "support/TemporaryHome.h"

#include "library/FileExchange.h"
#include "library/LastFolder.h"

#include <memory>
#include <vector>

namespace librarytest
{
// A processor with a file exchange whose dialogs the test answers, in a
// home folder of its own (the remembered dialog folder lives there).
struct ExchangeRig
{
    ExchangeRig() { exchange = std::make_unique<marrow::FileExchange>(*rig, std::make_unique<ScriptedDialogs>(log)); }

    marrow::OrvikProcessor& processor() { return *rig; }

    // Runs a command; its answers are collected in `answers`.
    void run(const juce::Array<juce::var>& arguments)
    {
        exchange->run(arguments, [this](juce::var result) { answers.push_back(result); });
    }

    juce::String lastMessage() const { return answers.empty() ? "<none>" : answers.back()["msg"].toString(); }

    // A file in the remembered dialog folder.
    juce::File inFolder(const juce::String& name) const { return marrow::lastFolder().getChildFile(name); }

    tavrotest::TemporaryHome home;
    proctest::ProcessorRig rig;
    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
    std::unique_ptr<marrow::FileExchange> exchange;
    std::vector<juce::var> answers;
};

inline juce::MemoryBlock bytesOf(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}
} // namespace librarytest
