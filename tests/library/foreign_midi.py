#!/usr/bin/env python3
"""Writes standard MIDI files the way other programs do, with mido, for the
MIDI import tests: python3 foreign_midi.py OUTPUT_FOLDER.

Each file is described beside the test that reads it (ForeignMidiTest.cpp).
Channels are given as mido counts them (0..15): channel 9 is MIDI channel 10.
"""
import os
import sys

import mido

DRUMS = 9


def absolute_to_track(events, name=None, end=None):
    """A track from (tick, message) pairs, sorted stably by tick, with delta times."""
    track = mido.MidiTrack()
    if name is not None:
        track.append(mido.MetaMessage('track_name', name=name, time=0))
    last = 0
    for tick, message in sorted(events, key=lambda event: event[0]):
        track.append(message.copy(time=tick - last))
        last = tick
    if end is not None:
        track.append(mido.MetaMessage('end_of_track', time=max(0, end - last)))
    return track


def hits(steps, note, velocity, ticks_per_step, channel=DRUMS, length=None, offsets=None, zero_off=False):
    """Note-on and note-off pairs on the given steps."""
    length = length or ticks_per_step // 2
    events = []
    for index, step in enumerate(steps):
        shift = offsets[index % len(offsets)] if offsets else 0
        start = max(0, step * ticks_per_step + shift)
        events.append((start, mido.Message('note_on', channel=channel, note=note, velocity=velocity)))
        if zero_off:
            off = mido.Message('note_on', channel=channel, note=note, velocity=0)
        else:
            off = mido.Message('note_off', channel=channel, note=note, velocity=64)
        events.append((start + length, off))
    return events


def save(folder, name, midi):
    path = os.path.join(folder, name)
    midi.save(path)
    return path


def format0(folder):
    """One track: tempo 100, kick, snare, closed hat and a crash, one bar at 480 ticks."""
    tps = 120
    events = [(0, mido.MetaMessage('set_tempo', tempo=600000))]
    events += hits([0, 8], 36, 100, tps)
    events += hits([4, 12], 38, 100, tps)
    events += hits(range(0, 16, 2), 42, 80, tps)
    events += hits([0], 49, 120, tps)
    midi = mido.MidiFile(type=0, ticks_per_beat=480)
    midi.tracks.append(absolute_to_track(events, end=16 * tps))
    save(folder, 'format0.mid', midi)


def format1(folder):
    """A tempo track (120, 4/4) and a drum track of two bars: kick on the beats, ride on eighths."""
    tps = 24
    midi = mido.MidiFile(type=1, ticks_per_beat=96)
    midi.tracks.append(absolute_to_track([
        (0, mido.MetaMessage('set_tempo', tempo=500000)),
        (0, mido.MetaMessage('time_signature', numerator=4, denominator=4)),
    ], name='Tempo', end=32 * tps))
    events = hits(range(0, 32, 4), 36, 110, tps) + hits(range(0, 32, 2), 51, 70, tps)
    midi.tracks.append(absolute_to_track(events, name='Drums', end=32 * tps))
    save(folder, 'format1.mid', midi)


def running_status(folder):
    """Note-ons of velocity 0 as note-offs, so every note event shares one status byte."""
    tps = 60
    events = hits([0, 3, 6, 9, 12], 36, 90, tps, zero_off=True)
    events += hits([2, 10], 37, 100, tps, zero_off=True)
    midi = mido.MidiFile(type=0, ticks_per_beat=240)
    midi.tracks.append(absolute_to_track(events, end=16 * tps))
    path = save(folder, 'running_status.mid', midi)
    with open(path, 'rb') as written:
        data = written.read()
    # One 0x99 status for fourteen note events: the rest run on it.
    if data.count(bytes([0x99])) != 1:
        raise SystemExit('running_status.mid: expected running status, got %r' % data)


def several_tracks(folder):
    """Four tracks at 960 ticks: tempo, kick, snare and hats each on a track of their own."""
    tps = 240
    midi = mido.MidiFile(type=1, ticks_per_beat=960)
    midi.tracks.append(absolute_to_track([(0, mido.MetaMessage('set_tempo', tempo=400000))], name='Tempo'))
    midi.tracks.append(absolute_to_track(hits([0, 7, 10], 36, 127, tps), name='Kick'))
    midi.tracks.append(absolute_to_track(hits([4, 12], 40, 111, tps), name='Snare'))
    midi.tracks.append(absolute_to_track(hits(range(0, 16), 42, 60, tps) + hits([15], 46, 100, tps), name='Hats'))
    save(folder, 'several_tracks.mid', midi)


def other_channels(folder):
    """Drum Rack notes on MIDI channels 1 and 2 instead of 10; channel 2 is also the low tom's."""
    tps = 24
    events = hits([0, 8], 36, 100, tps, channel=0)
    events += hits([4], 37, 100, tps, channel=1)
    events += hits([12], 64, 100, tps, channel=1)
    midi = mido.MidiFile(type=0, ticks_per_beat=96)
    midi.tracks.append(absolute_to_track(events, end=16 * tps))
    save(folder, 'other_channels.mid', midi)


def daw_loop(folder):
    """A two-bar loop as a sequencer exports it: 960 ticks, a tempo of 92, key signature, marker,
    a GM reset, program and controller changes, played slightly off the grid, accents and
    ghost notes, the end of track a little after the second bar."""
    tps = 240
    offsets = [10, -25, 40, -60, 5, 90, -100, 33]
    midi = mido.MidiFile(type=1, ticks_per_beat=960)
    midi.tracks.append(absolute_to_track([
        (0, mido.MetaMessage('set_tempo', tempo=652174)),
        (0, mido.MetaMessage('time_signature', numerator=4, denominator=4, clocks_per_click=24,
                             notated_32nd_notes_per_beat=8)),
        (0, mido.MetaMessage('key_signature', key='C')),
        (0, mido.MetaMessage('marker', text='Verse')),
        (3840, mido.MetaMessage('set_tempo', tempo=500000)),
    ], name='Conductor', end=32 * tps + 30))

    events = [
        (0, mido.Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01])),
        (0, mido.Message('program_change', channel=DRUMS, program=25)),
        (0, mido.Message('control_change', channel=DRUMS, control=7, value=100)),
        (0, mido.Message('control_change', channel=DRUMS, control=10, value=64)),
        (1920, mido.Message('pitchwheel', channel=DRUMS, pitch=0)),
    ]
    events += hits([0], 36, 127, tps, offsets=[10], length=120)
    events += hits([6, 8, 22], 36, 100, tps, offsets=offsets, length=120)
    events += hits([16], 36, 127, tps, offsets=[-30], length=120)
    events += hits([4, 12, 20, 28], 38, 105, tps, offsets=offsets, length=120)
    events += hits([14, 30], 38, 35, tps, offsets=[-70, 70], length=60)
    events += hits([s for s in range(0, 32, 2) if s not in (14, 30)], 42, 80, tps, offsets=offsets, length=60)
    events += hits([14, 30], 46, 90, tps, offsets=[15, -15], length=200)
    events += hits([0], 49, 120, tps, offsets=[12], length=900)
    midi.tracks.append(absolute_to_track(events, name='Drums', end=32 * tps + 30))
    save(folder, 'daw_loop.mid', midi)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for make in (format0, format1, running_status, several_tracks, other_channels, daw_loop):
        make(folder)


if __name__ == '__main__':
    main()
