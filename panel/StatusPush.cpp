/*
 * Turns the processor's live status into small event payloads and stays silent while nothing has
 * changed. Each tick reads the values the audio thread publishes through atomics, compares them
 * with those of the last payload, and either returns nothing or builds a new payload and remembers
 * what it holds. The remembered values move on only when a payload is built, so a difference stays
 * news until it has been handed to the caller. intervalMs uses the same memory to slow the caller
 * down when the transport rests.
 */
#include "panel/StatusPush.h"

#include "catalogue/InstrumentTable.h"
#include "panel/PanelSide.h"
#include "panel/StandaloneHost.h"
#include "processor/OrvikProcessor.h"
#include "processor/StateSequencer.h"

#include <cmath>

namespace marrow
{
StatusPush::StatusPush(OrvikProcessor& processorToWatch, const PanelSide& sideServed)
    : processor(processorToWatch), side(sideServed)
{
    for (auto* parameter : processor.getParameters())
        if (auto* rangedParameter = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ranged.push_back(rangedParameter);
    // Normalised values lie between 0 and 1, so -1 differs from every one of them and the first
    // tick carries all parameters.
    sentValues.assign(ranged.size(), -1.0f);
    lastPositions.fill(-1);
}

// Clearing `sentOnce` is enough to force a payload, and playheads, transport and tempo are in
// every payload anyway. Only what is sent on change alone (parameters, audio text, update result)
// needs its own memory reset.
void StatusPush::resendEverything()
{
    std::fill(sentValues.begin(), sentValues.end(), -1.0f);
    sentUpdateGeneration = -1;
    sentOnce = false;
    sentAudio = {};
}

int StatusPush::intervalMs(std::uint32_t nowMs) const
{
    // Unsigned subtraction survives the counter's wrap: last sent at 4294966796 and now 500 gives
    // 1000, which reaches `stillAfterMs`, so the wait becomes 50 ms instead of 16. Before the
    // first payload the short wait applies.
    const bool still = sentOnce && !lastPlaying && static_cast<std::uint32_t>(nowMs - lastSentMs) >= stillAfterMs;
    return still ? stillIntervalMs : movingIntervalMs;
}

std::optional<juce::var> StatusPush::tick(std::uint32_t nowMs)
{
    const auto& status = processor.sequencerStatus();

    // The audio thread publishes nothing while the program's output is not
    // running: what it published last is not what is heard.
    juce::String audio;
    if (const auto& host = side.services().host; host != nullptr && host->isAvailable())
        audio = audioOutputText(host->audioOutput());
    // An empty text means there is no standalone output to ask about, as in a plug-in, and the
    // published status is then taken as it is.
    const bool heard = audio.isEmpty() || audio == audioOutputText(StandaloneHost::AudioOutput::running);

    std::array<int, instrumentCount> positions{};
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        const auto slot = static_cast<std::size_t>(slotForInstrument(instrument));
        positions[static_cast<std::size_t>(instrument)] =
            heard ? status.playheads[slot].load(std::memory_order_relaxed) : -1;
    }

    bool parametersChanged = false;
    // One difference is enough to decide on sending, so the search stops there; the full set is
    // collected only once a payload is certain.
    for (std::size_t index = 0; index < ranged.size() && !parametersChanged; ++index)
    {
        const float value = ranged[index]->getValue();
        const float sent = sentValues[index];
        parametersChanged = value != sent || std::isnan(value) || std::isnan(sent);
    }

    processor.takeAudioChoice();
    const int current = processor.settingsCopy().current;
    const int slot = status.playingSlot.load(std::memory_order_relaxed);
    const int queued = status.queuedSlot.load(std::memory_order_relaxed);
    const int entry = status.songEntry.load(std::memory_order_relaxed);
    // A repeat count has meaning only within a song entry; outside one it is held at 0 so that a
    // leftover count makes no news.
    const int repeat = entry >= 0 ? status.songRepeat.load(std::memory_order_relaxed) : 0;
    const bool playing = heard && processor.isPlaying();
    const int fillState = heard ? status.fillState.load(std::memory_order_relaxed) : 0;
    const int fillPosition =
        playing && fillState == fillStatePlaying ? status.fillPosition.load(std::memory_order_relaxed) : -1;
    const double hostTempo = processor.publishedHostTempo();
    const bool host = hostTempo > 0.0 && processor.hostPositionAvailable();
    // JACK and MIDI clock: the source in use (as the audio thread last saw
    // it), whether it is there, and its tempo while it gives one.
    const auto& sync = processor.syncStatus();
    const auto source = static_cast<SyncSource>(sync.source.load(std::memory_order_relaxed));
    const bool syncPresent = source == SyncSource::host ? host : sync.present.load(std::memory_order_relaxed);
    const bool leads = source == SyncSource::jack && sync.leading.load(std::memory_order_relaxed);
    const double syncTempo = sync.tempo.load(std::memory_order_relaxed);
    // While this program leads JACK, the sync tempo is not one to follow.
    const bool followsTempo =
        (source == SyncSource::jack || source == SyncSource::midiClock) && syncPresent && !leads && syncTempo > 0.0;
    // The host's tempo wins, then a followed clock's, then the sequencer's own: with host tempo 0
    // and a present MIDI clock at 98, the page shows 98; once that clock is gone it shows the
    // sequencer's tempo.
    const double bpm = hostTempo > 0.0 ? hostTempo : followsTempo ? syncTempo : processor.sequencerTempo();
    // Hits are taken before the decision to send, and a mask other than 0 counts as news below, so
    // none taken here are lost to the early return.
    const int slotHits = processor.takeHitMask();

    // Without an update checker this stays equal to the sent generation, so the comparisons below
    // find no change and the checker is not dereferenced.
    int updateGeneration = sentUpdateGeneration;
    if (const auto& updates = side.services().updates)
        updateGeneration = updates->resultGeneration();

    const bool audioChanged = audio != sentAudio;
    const bool news = !sentOnce || audioChanged || parametersChanged || positions != lastPositions
                      || playing != lastPlaying || fillState != lastFillState || fillPosition != lastFillPosition
                      || !(bpm == lastTempo) || host != lastHost || slotHits != 0
                      || updateGeneration != sentUpdateGeneration || slot != lastSlot || queued != lastQueued
                      || current != lastCurrent || entry != lastEntry || repeat != lastRepeat || source != lastSource
                      || syncPresent != lastSyncPresent || leads != lastLeads;
    // After a payload at 1000, a peak alone waits at 1100 (100 ms) but may go at 1128 (128 ms) if
    // it reaches `quietPeak`. pendingPeak() is asked here rather than takePeak(), so a peak that
    // is not sent goes on gathering.
    const bool peakDue = static_cast<std::uint32_t>(nowMs - lastSentMs) >= peakIntervalMs;
    if (!news && !(peakDue && processor.pendingPeak() >= quietPeak))
        return std::nullopt;

    juce::Array<juce::var> pos;
    for (const int position : positions)
        pos.add(position);

    // The variant takes shared ownership at once; the raw pointer is only for filling the object
    // and is valid while the variant lives.
    auto* changed = new juce::DynamicObject();
    const juce::var params(changed);
    for (std::size_t index = 0; index < ranged.size(); ++index)
    {
        // The value is read again, as it may have moved since the search above. The very value
        // sent is the one remembered, so a later change still shows up as a difference.
        const float value = ranged[index]->getValue();
        float& sent = sentValues[index];
        if (value != sent || std::isnan(value) || std::isnan(sent))
        {
            changed->setProperty(ranged[index]->getParameterID(), static_cast<double>(value));
            sent = value;
        }
    }

    auto* payload = new juce::DynamicObject();
    const juce::var event(payload);
    payload->setProperty("pos", pos);
    payload->setProperty("playing", playing);
    payload->setProperty("fill", fillState);
    payload->setProperty("fpos", fillPosition);
    payload->setProperty("host", host);
    payload->setProperty("bpm", bpm);
    payload->setProperty("sync", syncSourceName(source));
    payload->setProperty("syncOk", syncPresent);
    payload->setProperty("lead", leads);
    payload->setProperty("peak", static_cast<double>(processor.takePeak()));
    payload->setProperty("hits", static_cast<int>(instrumentMaskFromSlotMask(static_cast<std::uint32_t>(slotHits))));
    payload->setProperty("params", params);
    payload->setProperty("slot", slot);
    payload->setProperty("queued", queued);
    payload->setProperty("cur", current);
    payload->setProperty("entry", entry);
    payload->setProperty("rep", repeat);
    if (audioChanged)
    {
        payload->setProperty("audio", audio);
        sentAudio = audio;
    }
    if (updateGeneration != sentUpdateGeneration)
    {
        sentUpdateGeneration = updateGeneration;
        payload->setProperty("upd", side.services().updates->newerVersion());
    }

    sentOnce = true;
    lastSentMs = nowMs;
    lastPlaying = playing;
    lastPositions = positions;
    lastFillState = fillState;
    lastFillPosition = fillPosition;
    lastTempo = bpm;
    lastHost = host;
    lastSource = source;
    lastSyncPresent = syncPresent;
    lastLeads = leads;
    lastSlot = slot;
    lastQueued = queued;
    lastCurrent = current;
    lastEntry = entry;
    lastRepeat = repeat;
    return event;
}
} // namespace marrow
