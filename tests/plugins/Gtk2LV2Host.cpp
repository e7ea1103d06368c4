// A small LV2 host with GTK 2 loaded, as Ardour is: lilv instantiates the
// plug-in, suil puts its X11 editor into a GTK 2 window (the way GTK 2 hosts
// embed such editors), a GLib timeout runs the plug-in in blocks as a host's
// audio thread would. It prints each control port value the editor writes
// ("port <index> <value>") and quits on SIGINT or SIGTERM, or when its window
// is closed, freeing the editor and the plug-in first.
//
// Usage: tavro-gtk2-lv2-host PLUGIN-URI
#include <gtk/gtk.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>

#include <glib-unix.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// 480 frames at 48,000 a second last 10 ms, the interval of the timeout that runs the blocks;
// change one and the others must follow to keep the pace.
constexpr double sampleRate = 48000.0;
constexpr std::int32_t blockFrames = 480;
constexpr std::uint32_t sequenceBytes = 65536;

// URIDs in a table of the host's own.
std::vector<std::string> uris;

// Gives the same URI the same number every time: its place in the table plus one, so the first is
// 1. LV2 reserves 0 for "no URID", hence the offset.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri)
{
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

// Shared by the block timeout and the editor's write callback, which both run in the GTK main loop
// and so need no lock. The plug-in keeps raw pointers into the buffers, which therefore must not
// be resized once connected.
struct Host
{
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;
    // Indexed by port number, with an entry for every port whatever its kind.
    std::vector<float> controls;
    std::vector<std::vector<std::uint8_t>> sequences; // 8-aligned storage below
    // This and sequencePorts run parallel to sequences: entry i of each describes the same event
    // port.
    std::vector<bool> sequenceIsInput;
    std::vector<std::uint32_t> sequencePorts;
    LV2_URID atomSequence = 0;
    LV2_URID atomChunk = 0;
};

// Protocol 0 is LV2's plain float for a control port; other protocols, sizes and port numbers out
// of range are ignored. The value goes into the very float the plug-in is connected to, so the
// next block picks it up.
void writeFromEditor(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    auto* host = static_cast<Host*>(controller);
    if (protocol == 0 && size == sizeof(float) && port < host->controls.size())
    {
        const float value = *static_cast<const float*>(buffer);
        host->controls[port] = value;
        // Nine significant digits are enough to read back exactly the same float.
        std::printf("port %u %.9g\n", port, static_cast<double>(value));
        // Output to a pipe is buffered in full, so without this a reading program would not see
        // the value until much later.
        std::fflush(stdout);
    }
}

// One block: the event inputs empty, the outputs with their whole capacity.
gboolean runBlock(gpointer data)
{
    // The headers are written anew before every run, because the plug-in overwrites those of its
    // outputs.
    auto* host = static_cast<Host*>(data);
    for (std::size_t i = 0; i < host->sequences.size(); ++i)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(host->sequences[i].data());
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        if (host->sequenceIsInput[i])
        {
            // An atom's size leaves out its own header, so an empty sequence still counts its
            // 8-byte body header.
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->atom.type = host->atomSequence;
        }
        else
        {
            // Here the size tells the plug-in how much room it has: 65536 less the 8-byte atom
            // header, 65528.
            sequence->atom.size = sequenceBytes - sizeof(LV2_Atom);
            sequence->atom.type = host->atomChunk;
        }
    }
    lilv_instance_run(host->instance, blockFrames);
    // Keeps the timeout alive; the direct call in main() ignores it.
    return G_SOURCE_CONTINUE;
}

// GLib calls this from the main loop and not inside the signal handler itself, so calling into GTK
// is allowed here.
gboolean quit(gpointer)
{
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// Returns the first editor of the given type, or null if the plug-in has none.
const LilvUI* findUi(const LilvPlugin* plugin, const LilvNode* type)
{
    const LilvUIs* all = lilv_plugin_get_uis(plugin);
    LILV_FOREACH(uis, i, all)
    if (lilv_ui_is_a(lilv_uis_get(all, i), type))
        return lilv_uis_get(all, i);
    return nullptr;
}
} // namespace

// Returns 2 for a wrong command line, 1 when a step of the setup fails and 0 after an orderly
// quit.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: tavro-gtk2-lv2-host PLUGIN-URI\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    std::printf("gtk %u.%u.%u\n", gtk_major_version, gtk_minor_version, gtk_micro_version);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "tavro-gtk2-lv2-host: no plug-in %s\n", argv[1]);
        return 1;
    }

    LV2_URID_Map map{nullptr, mapUri};
    // The options below hold pointers to these locals, which stay valid because they live as long
    // as main().
    const std::int32_t minBlock = 1;
    const std::int32_t maxBlock = blockFrames;
    const auto intType = mapUri(nullptr, LV2_ATOM__Int);
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__minBlockLength), sizeof(minBlock), intType, &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof(maxBlock), intType, &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    // Carries no data: its presence promises that no block is longer than the maximum given in the
    // options.
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* dspFeatures[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};

    Host host;
    host.atomSequence = mapUri(nullptr, LV2_ATOM__Sequence);
    host.atomChunk = mapUri(nullptr, LV2_ATOM__Chunk);
    host.instance = lilv_plugin_instantiate(plugin, sampleRate, dspFeatures);
    if (host.instance == nullptr)
    {
        std::fprintf(stderr, "tavro-gtk2-lv2-host: the plug-in did not instantiate\n");
        return 1;
    }

    // Every port connected: audio to buffers of its own, event ports to
    // sequences, control ports to their defaults.
    const auto ports = lilv_plugin_get_num_ports(plugin);
    LilvNode* audioPort = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlPort = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomPort = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputPort = lilv_new_uri(world, LV2_CORE__InputPort);
    std::vector<float> defaults(ports, 0.0f);
    // Ports without a default come back as NaN. The null arguments skip the minimums and maximums.
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    // Both get their full size before the loop, as it hands the addresses of their elements to the
    // plug-in.
    host.controls.assign(ports, 0.0f);
    host.audio.resize(ports);
    for (std::uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        if (lilv_port_is_a(plugin, port, audioPort))
        {
            host.audio[i].assign(blockFrames, 0.0f);
            lilv_instance_connect_port(host.instance, i, host.audio[i].data());
        }
        else if (lilv_port_is_a(plugin, port, controlPort))
        {
            // NaN is the one value that differs from itself, so a missing default becomes 0 and a
            // default of 0.5 stays 0.5.
            host.controls[i] = defaults[i] == defaults[i] ? defaults[i] : 0.0f;
            lilv_instance_connect_port(host.instance, i, &host.controls[i]);
        }
        else if (lilv_port_is_a(plugin, port, atomPort))
        {
            host.sequences.emplace_back(sequenceBytes + 8);
            host.sequenceIsInput.push_back(lilv_port_is_a(plugin, port, inputPort));
            host.sequencePorts.push_back(i);
        }
    }
    // (Connected once the vectors no longer move.)
    for (std::size_t i = 0; i < host.sequences.size(); ++i)
        lilv_instance_connect_port(host.instance, host.sequencePorts[i], host.sequences[i].data());
    // LV2 wants activation before the first run. One block then runs at once, so the plug-in has
    // already written its outputs when the editor is made.
    lilv_instance_activate(host.instance);
    runBlock(&host);

    LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
    const LilvUI* ui = findUi(plugin, x11);
    if (ui == nullptr)
    {
        std::fprintf(stderr, "tavro-gtk2-lv2-host: the plug-in has no X11 editor\n");
        return 1;
    }
    if (!suil_ui_supported(LV2_UI__GtkUI, LV2_UI__X11UI))
    {
        std::fprintf(stderr, "tavro-gtk2-lv2-host: suil cannot put an X11 editor into GTK 2\n");
        return 1;
    }
    // Only the write callback is given; port lookup by symbol and port subscriptions are not
    // offered to the editor.
    SuilHost* suilHost = suil_host_new(writeFromEditor, nullptr, nullptr, nullptr);
    // Hands the editor the running plug-in's own handle, so the instance has to outlive the
    // editor.
    LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(host.instance)};
    const LV2_Feature* uiFeatures[] = {&mapFeature, &instanceFeature, nullptr};
    // Suil takes file paths while lilv gives file URIs. The converted strings belong to the
    // caller, hence the two lilv_free() calls.
    char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
    char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    // The `&host` passed here comes back as the controller in writeFromEditor().
    SuilInstance* editor =
        suil_instance_new(suilHost, &host, LV2_UI__GtkUI, argv[1], lilv_node_as_uri(lilv_ui_get_uri(ui)), LV2_UI__X11UI,
                          bundle, binary, uiFeatures);
    lilv_free(bundle);
    lilv_free(binary);
    if (editor == nullptr)
    {
        std::fprintf(stderr, "tavro-gtk2-lv2-host: the editor did not start\n");
        return 1;
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Tavro in GTK 2");
    gtk_container_add(GTK_CONTAINER(window), static_cast<GtkWidget*>(suil_instance_get_widget(editor)));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    const guint blocks = g_timeout_add(10, runBlock, &host);
    g_unix_signal_add(SIGINT, quit, nullptr);
    g_unix_signal_add(SIGTERM, quit, nullptr);
    // Printed once the window is shown and the signal handlers are in place, so a program waiting
    // for this line can send SIGTERM straight away.
    std::printf("editor shown\n");
    std::fflush(stdout);

    gtk_main();

    // The order matters: first no more blocks, then the editor, which holds the plug-in's handle,
    // then the plug-in itself, and the world only after the nodes made from it.
    g_source_remove(blocks);
    suil_instance_free(editor);
    suil_host_free(suilHost);
    lilv_instance_deactivate(host.instance);
    lilv_instance_free(host.instance);
    lilv_node_free(audioPort);
    lilv_node_free(controlPort);
    lilv_node_free(atomPort);
    lilv_node_free(inputPort);
    lilv_node_free(x11);
    lilv_node_free(uri);
    lilv_world_free(world);
    std::printf("quit\n");
    return 0;
}
