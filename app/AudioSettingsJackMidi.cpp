/*
 * Shows the JACK MIDI graph as rows of labels and tick boxes and turns clicks into connections. A
 * snapshot of the ports is taken from the open device and kept in `shown`; the rows are built from
 * that snapshot alone, and a new one replaces it only when it differs. A click does not touch the
 * rows: it asks the device for the change and puts the timer into a fast polling mode, which ends
 * in a full reload. The one timer thus serves both the slow refresh and the wait after a click.
 */
#include "app/AudioSettingsJackMidi.h"

#include "app/JackAudioDevice.h"

namespace audiosettings
{
namespace
{
constexpr int margin = 16;
constexpr int indent = 28;
constexpr int refreshIntervalMs = 1000;
constexpr int awaitPollMs = 20;
constexpr juce::uint32 awaitMs = 1000;
} // namespace

JackMidiPorts jackMidiPortsOf(juce::AudioDeviceManager& devices)
{
    JackMidiPorts ports;
    auto* device = marrow::JackAudioDevice::currentOf(devices);
    // A device that exists but is closed gives the same empty result as none; callers tell this by
    // the empty inputPort.
    if (device == nullptr || !device->isOpen())
        return ports;
    ports.inputPort = device->midiInputPortName();
    ports.outputPort = device->midiOutputPortName();
    ports.sources = device->midiSources();
    ports.destinations = device->midiDestinations();
    ports.inputConnections = device->midiInputConnections();
    ports.outputConnections = device->midiOutputConnections();
    return ports;
}

JackMidiSection::JackMidiSection(juce::AudioDeviceManager& devices) : deviceManager(devices)
{
    deviceManager.addChangeListener(this);
    reload();
    startTimer(refreshIntervalMs);
}

JackMidiSection::~JackMidiSection()
{
    deviceManager.removeChangeListener(this);
}

void JackMidiSection::refresh()
{
    // Comparing first keeps the existing boxes alive while nothing has changed, since a rebuild
    // deletes them all.
    if (jackMidiPortsOf(deviceManager) != shown)
        reload();
}

void JackMidiSection::reload()
{
    shown = jackMidiPortsOf(deviceManager);
    rebuild();
}

juce::ToggleButton* JackMidiSection::sourceBox(const juce::String& port)
{
    return boxFor(port, true);
}

juce::ToggleButton* JackMidiSection::destinationBox(const juce::String& port)
{
    return boxFor(port, false);
}

juce::ToggleButton* JackMidiSection::boxFor(const juce::String& port, bool isSource)
{
    // Headings and notes have no box, so the null test must come before the box is handed out.
    for (auto& row : rows)
        if (row.box != nullptr && row.isSource == isSource && row.port == port)
            return row.box.get();
    return nullptr;
}

juce::StringArray JackMidiSection::lines() const
{
    juce::StringArray texts;
    for (const auto& row : rows)
        texts.add(row.box != nullptr ? row.box->getButtonText() : row.label->getText());
    return texts;
}

void JackMidiSection::resized()
{
    int y = 0;
    for (auto& row : rows)
    {
        const int left = row.box != nullptr ? indent : margin;
        auto bounds = juce::Rectangle<int>(left, y, std::max(0, getWidth() - left - margin), rowHeight);
        if (row.box != nullptr)
            row.box->setBounds(bounds);
        else
            row.label->setBounds(bounds);
        y += rowHeight;
    }
}

void JackMidiSection::changeListenerCallback(juce::ChangeBroadcaster*)
{
    refresh();
}

void JackMidiSection::timerCallback()
{
    // While a click is awaited, the timer runs at awaitPollMs and the normal refresh is skipped.
    // The reload is unconditional, so a box whose request failed gets its tick set back to what
    // the graph holds.
    if (awaited)
    {
        if (awaitedIsDone())
        {
            awaited.reset();
            reload();
            startTimer(refreshIntervalMs);
        }
        return;
    }

    // The graph is asked only while it is on screen; a JACK device that came
    // or went (not every change of device is announced) is noticed anyway.
    const bool hasDevice = marrow::JackAudioDevice::currentOf(deviceManager) != nullptr;
    // A device that exists but is closed makes the second test true on each tick, because `shown`
    // stays empty. That costs only a comparison, as refresh() then finds nothing new.
    if (isShowing() || hasDevice != shown.inputPort.isNotEmpty())
        refresh();
}

void JackMidiSection::rebuild()
{
    rows.clear();
    removeAllChildren();
    if (shown.inputPort.isNotEmpty())
    {
        addHeading("JACK MIDI input: " + shown.inputPort);
        addPorts(shown.sources, shown.inputConnections, true);
        if (shown.sources.isEmpty())
            addNote("No other program offers MIDI on this JACK server.");
        addHeading("JACK MIDI output: " + shown.outputPort);
        addPorts(shown.destinations, shown.outputConnections, false);
        if (shown.destinations.isEmpty())
            addNote("No other program takes MIDI on this JACK server.");
    }
    // Half a row of space follows the last line. One source and no destinations make two headings,
    // a box and a note: 4 * 24 + 12 = 108.
    const int height = rows.empty() ? 0 : static_cast<int>(rows.size()) * rowHeight + rowHeight / 2;
    setVisible(!rows.empty());
    // setSize calls resized() only when the size really changes, so new rows at an unchanged
    // height must be laid out by hand or they would keep empty bounds.
    if (height != getHeight())
        setSize(getWidth(), height);
    else
        resized();
}

void JackMidiSection::addHeading(const juce::String& text)
{
    Line line;
    line.label = std::make_unique<juce::Label>(juce::String(), text);
    line.label->setFont(juce::Font(14.0f, juce::Font::bold));
    addAndMakeVisible(*line.label);
    rows.push_back(std::move(line));
}

void JackMidiSection::addNote(const juce::String& text)
{
    Line line;
    line.label = std::make_unique<juce::Label>(juce::String(), text);
    line.label->setFont(juce::Font(13.0f));
    // The label itself starts at `margin`; a left border of 28 - 16 + 5 = 17 puts the note's text
    // at 33, in from the headings.
    line.label->setBorderSize(juce::BorderSize<int>(1, indent - margin + 5, 1, 5));
    addAndMakeVisible(*line.label);
    rows.push_back(std::move(line));
}

void JackMidiSection::addPorts(const juce::StringArray& ports, const juce::StringArray& connected, bool areSources)
{
    for (const auto& port : ports)
    {
        Line line;
        line.port = port;
        line.isSource = areSources;
        line.box = std::make_unique<juce::ToggleButton>(port);
        line.box->setToggleState(connected.contains(port), juce::dontSendNotification);
        // The port is captured by value because the row it came from is rebuilt later. The raw box
        // pointer stays valid when the row moves into the vector, since only the unique_ptr moves
        // and not the button.
        line.box->onClick = [this, port, areSources, box = line.box.get()] {
            toggled(port, areSources, box->getToggleState());
        };
        addAndMakeVisible(*line.box);
        rows.push_back(std::move(line));
    }
}

void JackMidiSection::toggled(const juce::String& port, bool isSource, bool connect)
{
    if (auto* device = marrow::JackAudioDevice::currentOf(deviceManager))
    {
        if (isSource)
            device->connectMidiInput(port, connect);
        else
            device->connectMidiOutput(port, connect);
    }
    // JACK shows a new connection from its next cycle on, so the rows are
    // rebuilt once the graph holds what was asked or after a short while,
    // and then show what it holds, whether or not it went as asked. (Nor can
    // they be rebuilt now: that would delete the button being clicked.)
    awaited = Awaited{port, isSource, connect, juce::Time::getMillisecondCounter() + awaitMs};
    // Restarting the timer replaces the slow interval. A second click during the wait overwrites
    // `awaited`, so only the latest request is waited for, with a fresh deadline.
    startTimer(awaitPollMs);
}

bool JackMidiSection::awaitedIsDone() const
{
    if (!awaited)
        return true;
    if (juce::Time::getMillisecondCounter() >= awaited->until)
        return true;
    const auto now = jackMidiPortsOf(deviceManager);
    const auto& connections = awaited->isSource ? now.inputConnections : now.outputConnections;
    // Holds for both directions: a connect is done once the port is listed, a disconnect once it
    // is not. If the device goes away meanwhile the lists are empty, so a disconnect is done at
    // once and a connect waits for its deadline.
    return connections.contains(awaited->port) == awaited->connect;
}
} // namespace audiosettings
