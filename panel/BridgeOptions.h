#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marrow
{
// One resource answered by a resource provider: its bytes and MIME type.
struct WebResource
{
    std::vector<std::byte> data;
    juce::String mimeType;
};

// Answers a request path ("/index.html") with a resource, or with nothing,
// which the page receives as 404. Called on the message thread.
using ResourceProvider = std::function<std::optional<WebResource>(const juce::String& path)>;

// A native function receives the page's arguments and a completion. The
// completion may run at once or later (after a dialog, say), on the message
// thread; the value it is given resolves the page's promise.
using NativeFunctionCompletion = std::function<void(juce::var)>;
using NativeFunction = std::function<void(const juce::Array<juce::var>& args, NativeFunctionCompletion completion)>;

// What a bridged web view offers its page: the native integration (native
// functions and events), whether the page stays loaded while hidden, the
// resource provider that serves the page, and the named native functions.
// Built by chaining, like JUCE's own web view options.
class BridgeOptions
{
public:
    using FunctionTable = std::map<std::string, NativeFunction, std::less<>>;

    [[nodiscard]] BridgeOptions withNativeIntegrationEnabled(bool enabled = true) const
    {
        auto copy = *this;
        copy.nativeIntegration = enabled;
        return copy;
    }

    [[nodiscard]] BridgeOptions withKeepPageLoadedWhenBrowserIsHidden() const
    {
        auto copy = *this;
        copy.keepPageLoaded = true;
        return copy;
    }

    [[nodiscard]] BridgeOptions withResourceProvider(ResourceProvider provider) const
    {
        auto copy = *this;
        copy.resourceProvider = std::move(provider);
        return copy;
    }

    // A second function of the same name replaces the first.
    [[nodiscard]] BridgeOptions withNativeFunction(const juce::Identifier& name, NativeFunction function) const
    {
        auto copy = *this;
        copy.functions[name.toString().toStdString()] = std::move(function);
        return copy;
    }

    bool isNativeIntegrationEnabled() const noexcept { return nativeIntegration; }
    bool keepsPageLoadedWhenBrowserIsHidden() const noexcept { return keepPageLoaded; }
    const ResourceProvider& getResourceProvider() const noexcept { return resourceProvider; }
    const FunctionTable& getNativeFunctions() const noexcept { return functions; }

    // The options of JUCE's own web view that these imply.
    juce::WebBrowserComponent::Options getBrowserOptions() const
    {
        juce::WebBrowserComponent::Options options;
        return keepPageLoaded ? options.withKeepPageLoadedWhenBrowserIsHidden() : options;
    }

private:
    bool nativeIntegration = false;
    bool keepPageLoaded = false;
    ResourceProvider resourceProvider;
    FunctionTable functions;
};
} // namespace marrow
