#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdio>
#include <cstring>

namespace juce
{
// The web view's own process, in JUCE's web browser component.
extern int juce_gtkWebkitMain(int argc, const char* argv[]);
} // namespace juce

// tavro-webview: the plug-ins' web view. A plug-in's editor starts it beside
// the plug-in's shared object instead of forking the host, so that WebKitGTK
// and GTK 3 run in a process of their own whatever toolkit the host loaded;
// the page is embedded in the host's window over XEmbed. It talks to the
// plug-in over the two pipes named by its arguments, and is of no use alone.
int main(int argc, char* argv[])
{
    if (argc < 4 || std::strcmp(argv[1], "--juce-gtkwebkitfork-child") != 0)
    {
        std::fprintf(stderr, "tavro-webview: Tavro's plug-ins start this program to show their editor; "
                             "it does nothing on its own.\n");
        return 2;
    }
    return juce::juce_gtkWebkitMain(argc, const_cast<const char**>(argv));
}
