#pragma once

#include "library/FileDialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace librarytest
{
// File dialogs answered by the test instead of a user. Every request is
// recorded in a log that outlives the dialogs (so a test can answer a dialog
// after its owner is gone); the open one is answered with answer() or
// cancel(). As with the real dialogs, a new request replaces the open one.
struct DialogRequest
{
    bool save = false;
    juce::String title;
    juce::File initial; // the proposed file (save) or the start folder (open)
    juce::String wildcard;
};

struct DialogLog
{
    std::vector<DialogRequest> requests;
    marrow::FileDialogs::Chosen pending;
    bool closed = false;

    bool isOpen() const { return static_cast<bool>(pending); }

    void answer(const juce::File& file)
    {
        ASSERT_TRUE(isOpen()) << "no dialog is open";
        auto chosen = std::exchange(pending, nullptr);
        chosen(file);
    }

    void cancel() { answer(juce::File()); }

    const DialogRequest& last() const { return requests.back(); }
};

class ScriptedDialogs final : public marrow::FileDialogs
{
public:
    explicit ScriptedDialogs(std::shared_ptr<DialogLog> log) : log(std::move(log)) {}
    ~ScriptedDialogs() override { log->closed = true; }

    void chooseFileToSave(const juce::String& title, const juce::File& initialFile, const juce::String& wildcard,
                          Chosen chosen) override
    {
        log->requests.push_back({true, title, initialFile, wildcard});
        log->pending = std::move(chosen);
    }

    void chooseFileToOpen(const juce::String& title, const juce::File& folder, const juce::String& wildcard,
                          Chosen chosen) override
    {
        log->requests.push_back({false, title, folder, wildcard});
        log->pending = std::move(chosen);
    }

    void close() override { log->pending = nullptr; }

private:
    std::shared_ptr<DialogLog> log;
};
} // namespace librarytest
