#!/usr/bin/python3
"""Tavro as a musician uses it, heard from the outside.

Starts a JACK server of its own with the dummy back end (48000 Hz, periods
of 256), the real program on it under a private Xvfb with an empty home
folder, and two JACK clients of the test's own: one records Tavro's outputs,
one sends MIDI into Tavro:midi_in. Then, with the mouse and the keyboard on
the real web view (xdotool), it clicks a pattern into the grid (bass drum on
steps 1 and 5, snare on 9 and 13: a hit every four steps), presses play and
checks from the recording that every step sounds on its frame (the dummy
server's clock is exact, so positions are checked in frames: each hit
sounds the output limiter's look-ahead after its frame, and the only
allowance is the rate conversion's frame and the engine frame a hit may
wait for), that
muting the bass drum and soloing either lane silences what it should and
nothing else, that loading the factory kit "Hard Techno" from the kit menu
changes the bass drum's sound and stays under the limiter's -0.3 dBFS, that typing a new tempo changes the spacing of
the hits to what the tempo gives, that stop stops, and that MIDI notes sent
into Tavro's MIDI input sound on their frames. A screenshot of the window
goes into the output folder at every stage (evening-NN-<stage>.png).

usage: evening.py <program> <output folder>
"""

import os
import sys
import time

import numpy

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rig  # noqa: E402

# The output limiter's look-ahead at 48000 Hz (1.5 ms): on in the program,
# so every hit sounds this much after its frame.
LOOK_AHEAD = 72
# What the rate conversion delays by at 48000 Hz (1 frame) and the engine
# frame a hit may wait for on top of it.
LATENCY = 1 + 1
# The limiter's ceiling.
CEILING = 10 ** (-0.3 / 20)
BD, SD = 0, 1
PATTERN = [(BD, 0), (BD, 4), (SD, 8), (SD, 12)]  # a hit every four steps
SILENT = 1e-6


def say(text):
    print(f"evening: {text}", flush=True)


def check(condition, message):
    if not condition:
        raise rig.Failure(message)


def hit_spacing(bpm):
    """Frames between hits four sixteenths apart at this tempo."""
    spacing = 4 * rig.RATE * 60.0 / bpm / 4
    check(spacing == int(spacing), f"the test wants whole-frame steps at {bpm} bpm")
    return int(spacing)


def first_sound(audio, start=0):
    loud = numpy.flatnonzero(numpy.abs(audio[start:]) > SILENT)
    return int(loud[0]) + start if loud.size else None


def onset_near(audio, expected, reach=3000):
    """The frame where a hit starts near `expected`: the first frame whose
    step from the frame before stands clearly above the steps of what was
    sounding just before (the smooth tails of earlier hits)."""
    start = max(1, expected - reach)
    steps = numpy.abs(numpy.diff(audio[start - 1:expected + reach]))
    before = steps[:max(1, expected - 64 - start)]
    threshold = max(SILENT, 4.0 * float(numpy.max(before)))
    loud = numpy.flatnonzero(steps > threshold)
    return int(loud[0]) + start if loud.size else None


def ring_lit(session):
    """How bright the top of the compressor knob's ring is (0..255)."""
    return sum(session.pixels(*rig.COMP_RING_TOP_XY, 1)[0]) / 3


def peak(audio, start, length=3000):
    start = max(0, start)
    return float(numpy.max(numpy.abs(audio[start:start + length]))) if start < audio.size else 0.0


def strength(audio, start, length=400):
    """How sharply something starts at `start`: the largest step from one
    frame to the next over its first frames. The smooth tail of an earlier
    hit has tiny steps; a hit's attack has large ones."""
    start = max(1, start)
    return float(numpy.max(numpy.abs(numpy.diff(audio[start - 1:start + length]))))


class Evening:
    def __init__(self, session):
        self.s = session
        self.rec = session.recorder
        self.grid_origin = None  # server frame of a bass drum hit on step 1
        self.spacing = hit_spacing(120.0)
        self.last = None

    def record(self, seconds):
        frames = int(seconds * rig.RATE)
        self.rec.start()
        if not self.rec.wait_frames(frames, 60 + 4 * seconds):
            raise rig.Failure(f"the recorder got {self.rec.written_until} of {frames} frames")
        return self.take(frames)

    def heard(self, seconds, judge, attempts=4):
        """Records and judges what was heard; a change the page has not
        passed on yet (a loaded machine delays it) gets more recordings,
        a change that never arrives fails with the last judgement."""
        for attempt in range(attempts):
            audio = self.record(seconds)
            try:
                return judge(audio)
            except rig.Failure:
                if attempt == attempts - 1:
                    raise
                say("not yet; listening again")
        return None

    def take(self, frames):
        """The recording, also kept as the last one for a failure report."""
        self.last = self.rec.take(frames)
        return self.last

    def hits_in(self, audio, extra=0):
        """Expected hits inside a recording: (instrument, index in audio)."""
        found = []
        loop = 4 * self.spacing
        first = (self.grid_origin - self.rec.origin) % loop - loop
        for k in range(0, audio.size // self.spacing + 8):
            at = first + k * self.spacing
            if 3000 <= at < audio.size - 3000 - extra:
                found.append((PATTERN[k % 4][0], at))
        return found

    def expect_on_time(self, audio, what):
        hits = self.hits_in(audio)
        check(len(hits) >= 4, f"{what}: too short a recording for four hits")
        for instrument, at in hits:
            onset = onset_near(audio, at + LOOK_AHEAD)
            check(onset is not None and 0 <= onset - at - LOOK_AHEAD <= LATENCY,
                  f"{what}: the {'bass drum' if instrument == BD else 'snare'} hit due at frame {at} "
                  f"starts at {onset} (allowed {at + LOOK_AHEAD}..{at + LOOK_AHEAD + LATENCY})")
        return hits

    def expect_levels(self, audio, reference, silent, what):
        """`silent`: the instruments that must not start; every other one
        starts as sharply as it did before."""
        for instrument, at in self.hits_in(audio):
            level = strength(audio, at + LOOK_AHEAD)
            name = "bass drum" if instrument == BD else "snare"
            if instrument in silent:
                check(level < 0.02 * reference[instrument],
                      f"{what}: the {name} sounds (attack {level:.4f}, unmuted {reference[instrument]:.4f}) at {at}")
            else:
                check(level > 0.3 * reference[instrument],
                      f"{what}: the {name} is missing (attack {level:.4f}, unmuted "
                      f"{reference[instrument]:.4f}) at {at}")

    def run(self):
        s = self.s
        s.screenshot("started")
        quiet = self.record(0.5)
        check(float(numpy.max(numpy.abs(quiet))) == 0.0, "Tavro sounds before anything plays")
        say("silent before anything plays")

        for lane, step in PATTERN:
            s.click(*rig.cell_xy(lane, step))
        time.sleep(1.0)
        s.screenshot("pattern-clicked")

        # Play: the first hit sounds in the cycle the page's play request
        # reaches, delayed only by the reported latency.
        self.rec.start()
        check(self.rec.wait_frames(rig.PERIOD, 30), "the recorder did not start")
        s.click(*rig.PLAY_XY)
        check(self.rec.wait_frames(int(6 * rig.RATE), 120), "recording while playing stalled")
        audio = self.take(int(6 * rig.RATE))
        first = first_sound(audio)
        check(first is not None, "nothing sounds after pressing play (did the clicks reach the grid?)")
        check(first > 0, "Tavro sounded before play was pressed")
        cycle = first - (self.rec.origin + first) % rig.PERIOD
        check(0 <= first - cycle - LOOK_AHEAD <= LATENCY,
              f"the first hit starts {first - cycle} frames into its cycle "
              f"(look-ahead {LOOK_AHEAD}, latency {LATENCY})")
        self.grid_origin = self.rec.origin + cycle
        s.screenshot("playing")
        hits = self.expect_on_time(audio, "playing at 120 bpm")
        reference = {BD: min(strength(audio, at + LOOK_AHEAD) for i, at in hits if i == BD),
                     SD: min(strength(audio, at + LOOK_AHEAD) for i, at in hits if i == SD)}
        bass_drum = next(audio[at + LOOK_AHEAD:at + LOOK_AHEAD + 4000].copy() for i, at in hits if i == BD)
        say(f"{len(hits)} hits on their frames at 120 bpm (first {first - cycle} frames into its cycle); "
            f"attacks bass drum {reference[BD]:.3f}, snare {reference[SD]:.3f}")

        # Mute and solo, each heard over a whole loop.
        for clicks, silent, stage in (
                ([rig.mute_xy(BD)], {BD}, "bass-drum-muted"),
                ([rig.mute_xy(BD), rig.solo_xy(SD)], {BD}, "snare-solo"),
                ([rig.solo_xy(SD), rig.solo_xy(BD)], {SD}, "bass-drum-solo"),
                ([rig.solo_xy(BD)], set(), "all-playing")):
            for xy in clicks:
                s.click(*xy)
            time.sleep(1.0)
            s.screenshot(stage)
            self.heard(2.5, lambda audio: self.expect_levels(audio, reference, silent, stage))
            say(f"{stage}: {', '.join(sorted({'bass drum', 'snare'} - {['bass drum', 'snare'][i] for i in silent}))} "
                f"heard, {', '.join(sorted(['bass drum', 'snare'][i] for i in silent)) or 'nothing'} silent")

        # A factory kit from the kit menu: the bass drum sounds different,
        # still on its frames, and the knobs are drawn at the kit's values
        # (the compressor goes from none in Classic to 72 in Hard Techno).
        lit = ring_lit(s)
        check(lit < 100, f"the compressor knob is drawn above half before any kit is loaded ({lit})")
        s.click(*rig.KIT_XY)
        time.sleep(1.0)
        s.screenshot("kit-menu")
        s.click(*rig.FACTORY_KIT_XY["Hard Techno"])
        time.sleep(1.5)
        s.screenshot("hard-techno")
        lit = ring_lit(s)
        check(lit > 150, f"the compressor knob is not drawn at Hard Techno's 72 ({lit})")
        def kit_changed(audio):
            hits = self.expect_on_time(audio, "after loading Hard Techno")
            changed = next(audio[at + LOOK_AHEAD:at + LOOK_AHEAD + 4000] for i, at in hits if i == BD)
            difference = float(numpy.linalg.norm(changed - bass_drum) / max(1e-9, numpy.linalg.norm(bass_drum)))
            check(difference > 0.2, f"the bass drum sounds the same after loading Hard Techno ({difference:.3f})")
            loudest = float(numpy.max(numpy.abs(audio)))
            check(loudest <= CEILING, f"Hard Techno peaks at {loudest:.4f}, over the limiter's -0.3 dBFS")
            return difference, loudest

        difference, loudest = self.heard(2.5, kit_changed)
        say(f"Hard Techno changed the bass drum (relative difference {difference:.2f}), hits still on time, "
            f"peak {20 * numpy.log10(loudest):.2f} dBFS")

        # A new tempo typed into the tempo field: hits four sixteenths apart
        # at 150 bpm are 19200 frames apart.
        s.click(*rig.TEMPO_XY, count=2)
        time.sleep(0.5)
        s.key("ctrl+a")
        s.type_text("150")
        s.key("Return")
        time.sleep(1.5)
        s.screenshot("tempo-150")
        self.spacing = hit_spacing(150.0)

        def spaced(audio):
            # The grid from the first clear attack, then every later hit.
            steps = numpy.abs(numpy.diff(audio))
            sharp = numpy.flatnonzero(steps > 0.3 * float(numpy.max(steps)))
            check(sharp.size > 0, "no clear hit at 150 bpm")
            anchor = onset_near(audio, int(sharp[0]), reach=200)
            check(anchor is not None, "no clear hit at 150 bpm")
            onsets = []
            at = anchor
            while at + self.spacing + 3000 < audio.size:
                at += self.spacing
                onset = onset_near(audio, at)
                check(onset is not None and abs(onset - at) <= LATENCY,
                      f"at 150 bpm a hit due {self.spacing} frames after the last starts at {onset}, not {at}")
                onsets.append(onset)
            check(len(onsets) >= 3, "too few hits at 150 bpm")
            return onsets

        onsets = self.heard(3.0, spaced)
        say(f"150 bpm: {len(onsets) + 1} hits {self.spacing} frames apart")

        # Stop: nothing new starts; what sounds rings out.
        s.click(*rig.PLAY_XY)
        time.sleep(0.5)
        s.screenshot("stopped")
        def quiet_after_stop(audio):
            late = audio[int(1.5 * rig.RATE):]
            check(float(numpy.max(numpy.abs(late))) < 1e-3,
                  f"still sounding 1.5 s after stop (peak {float(numpy.max(numpy.abs(late))):.5f})")

        self.heard(3.0, quiet_after_stop)
        say("stop stopped the pattern")

        # MIDI notes into Tavro:midi_in on known frames of the server's
        # clock: bass drum (36) and clap (42) on channel 10.
        self.rec.start()
        check(self.rec.wait_frames(rig.PERIOD, 30), "the recorder did not start")
        base = self.rec.origin + int(1.0 * rig.RATE)
        notes = [(base, 36), (base + 30000, 42), (base + 60000, 36)]
        self.rec.send([(frame, bytes([0x99, note, 110])) for frame, note in notes] +
                      [(frame + 2000, bytes([0x89, note, 0])) for frame, note in notes])
        check(self.rec.wait_frames(int(3.0 * rig.RATE), 120), "recording the MIDI notes stalled")
        audio = self.take(int(3.0 * rig.RATE))
        check(self.rec.missed == 0, "the sender missed its frames")
        check(first_sound(audio) is not None, "the MIDI notes were not heard")
        for frame, note in notes:
            at = frame - self.rec.origin
            onset = onset_near(audio, at + LOOK_AHEAD)
            check(onset is not None and 0 <= onset - at - LOOK_AHEAD <= LATENCY,
                  f"MIDI note {note} sent for frame {at} sounds from {onset}")
        s.screenshot("midi-notes")
        say(f"{len(notes)} MIDI notes heard on their frames")
        # Reported, not judged: a loaded machine may delay a cycle.
        say(f"JACK reported {self.rec.xruns} xruns")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    program, output_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(output_dir, exist_ok=True)
    session = evening = None
    try:
        session = rig.Session(program, output_dir, "evening", record_seconds=8)
        evening = Evening(session)
        evening.run()
        check(session.alive(), "Tavro ended during the evening")
    except rig.Failure as failure:
        if session is not None and session.alive():
            try:
                session.screenshot("failure")
            except Exception:
                pass
        print(f"evening: FAIL: {failure}", flush=True)
        if evening is not None and evening.last is not None:
            kept = os.path.join(output_dir, "evening-last-recording.npy")
            numpy.save(kept, evening.last)
            print(f"evening: the last recording (mono, {rig.RATE} Hz) is {kept}", flush=True)
        if session is not None and session.program is not None:
            print("evening: Tavro's output:\n" + session.program.output(), flush=True)
        sys.exit(1)
    finally:
        if session is not None:
            session.close()
    say("PASS")


if __name__ == "__main__":
    main()
