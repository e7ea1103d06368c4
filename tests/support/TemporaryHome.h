#pragma once

#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tavrotest
{
// Points HOME at a fresh empty folder (and drops XDG_CONFIG_HOME) for the
// life of the object, so that code using the per-user settings folders works
// on files of its own. Each test runs in a process of its own, so nothing
// else sees the change; the folder and its contents are removed afterwards.
class TemporaryHome
{
public:
    TemporaryHome()
        : folder(makeUniqueTempFolder("tavro-home")),
          previousHome(read("HOME")),
          previousConfig(read("XDG_CONFIG_HOME"))
    {
        folder.createDirectory();
        ::setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }

    ~TemporaryHome()
    {
        restore("HOME", previousHome);
        restore("XDG_CONFIG_HOME", previousConfig);
        folder.deleteRecursively();
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const juce::File& path() const noexcept { return folder; }

    // ~/.config, where the per-user settings live on Linux.
    juce::File config() const { return folder.getChildFile(".config"); }

private:
    static std::optional<std::string> read(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    juce::File folder;
    std::optional<std::string> previousHome;
    std::optional<std::string> previousConfig;
};
} // namespace tavrotest
