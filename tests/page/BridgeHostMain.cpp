// A stand-in for the editor that runs the real bridge with the real page and
// a few native functions, for the page's end-to-end test and for trying the
// page by hand:
//
//   tavro-bridge-host            serve only; a browser opens the printed URL
//   tavro-bridge-host --window   also show the page in JUCE's own web view
//
// Serving only, it prints "url <start URL>" on its standard output (the URL
// holds the bridge's secret: this is a test tool, its output goes to the test
// driver); with the window it prints "root <root URL>". Then it reads
// commands, one a line, from its standard input:
//   tick <bpm>   send the "tick" event with that tempo, playing
//   quit         stop (so does the end of the input)
// Each native call is reported as "call <name>" on the standard output.

#include "panel/BridgeWebView.h"
#include "panel/PageProvider.h"

#include <iostream>
#include <thread>

namespace
{
juce::var makeObject(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        object->setProperty(name, value);
    return juce::var(object);
}

void report(const juce::String& line)
{
    std::cout << line << std::endl;
}

marrow::BridgeOptions hostOptions()
{
    return marrow::BridgeOptions{}
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider(marrow::providePage)
        .withNativeFunction("getState",
                            [](const juce::Array<juce::var>&, marrow::NativeFunctionCompletion done) {
                                report("call getState");
                                done(makeObject({{"seq", makeObject({{"bpm", 120.0}})}}));
                            })
        .withNativeFunction("panelNote",
                            [](const juce::Array<juce::var>& args, marrow::NativeFunctionCompletion done) {
                                report("call panelNote");
                                std::cerr << "Marrow Works panel: " << args[0].toString() << std::endl;
                                done({});
                            })
        .withNativeFunction("later", [](const juce::Array<juce::var>& args, marrow::NativeFunctionCompletion done) {
            report("call later");
            juce::Timer::callAfterDelay(int(args[0]), [done, value = args[1]] { done(value); });
        });
}

juce::var tickPayload(double bpm)
{
    return makeObject({{"playing", true}, {"bpm", bpm}});
}

// Reads commands on a thread of its own and hands them to the message thread.
void readCommands(std::function<void(double)> tick)
{
    std::thread([tick = std::move(tick)] {
        std::string line;
        while (std::getline(std::cin, line) && line != "quit")
            if (line.starts_with("tick "))
            {
                const auto bpm = juce::String(line.substr(5)).getDoubleValue();
                juce::MessageManager::callAsync([tick, bpm] { tick(bpm); });
            }
        juce::MessageManager::callAsync([] { juce::JUCEApplicationBase::quit(); });
    }).detach();
}

juce::String startUrl(const juce::String& root)
{
    const auto ui = juce::JSON::toString(makeObject({{"iface", "glyph"}}), true);
    return root + "index.html?ui=" + juce::URL::addEscapeChars(ui, true, true);
}

// Runs as a JUCE application, so that JUCE's web view starts its WebKit
// process the way the real program does.
class BridgeHostApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tavro bridge host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        if (commandLine.contains("--window"))
            showWindow();
        else
            serveOnly();
    }

    void shutdown() override
    {
        window.reset();
        bridge.reset();
    }

private:
    void serveOnly()
    {
        bridge = std::make_unique<marrow::WebBridge>(hostOptions(), [] { return true; });
        if (!bridge->isRunning())
        {
            setApplicationReturnValue(1);
            quit();
            return;
        }
        report("url " + bridge->withSecret(startUrl(bridge->getResourceProviderRoot())));
        readCommands([this](double bpm) { bridge->emitEventIfBrowserIsVisible("tick", tickPayload(bpm)); });
    }

    void showWindow()
    {
        window = std::make_unique<juce::DocumentWindow>("Tavro bridge host", juce::Colour(0xff0b0b0c), 0);
        auto* view = new marrow::BridgeWebView(hostOptions());
        window->setContentOwned(view, false);
        window->setSize(1152, 720);
        window->setVisible(true);
        report("root " + view->getResourceProviderRoot());
        view->goToPage(startUrl(view->getResourceProviderRoot()));
        readCommands([view](double bpm) { view->emitEventIfBrowserIsVisible("tick", tickPayload(bpm)); });
    }

    std::unique_ptr<marrow::WebBridge> bridge;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new BridgeHostApp(); };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
