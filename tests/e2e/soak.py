#!/usr/bin/python3
"""A soak of the real program: random page actions while it plays on a JACK
dummy server, for a chosen time.

Starts Tavro as the end-to-end test does (private Xvfb, JACK server and home
folder) with the page's performance log on, puts a pattern in, presses play,
then performs seeded random actions with the mouse and the keyboard: steps
clicked, knobs dragged, instruments chosen, kits loaded from the kit menu,
play and stop, tempos typed, fills, mutes and solos, and presets saved and
loaded through the program's file dialogs. Every `--every` seconds it samples
the resident memory of Tavro and of each of its web view processes, the
xruns JACK reported and the peak of Tavro's output. At the end it prints the
figures: actions performed, crashes, xruns, memory at the start (after the
warm-up) and at the end per process with its lowest values early and late
in the run, in each tenth of it (on runs long enough) and its highest, each
process's processor time after the warm-up as a share of one core, and the
round trip of the page's native calls (median and p99, from the page's own
log).

A file dialog whose process (zenity) stays alive without drawing or
answering has its stacks saved beside the figures and is killed, as a user
would kill it; Tavro must take that as a cancelled dialog, and the count of
such dialogs is part of the figures.

It fails when Tavro ends, when a file dialog does not come or go, when the
page stops writing its log or hands its canvases to its paint worker
(WebKitGTK repaints those whole; the page draws them itself there), when the
groove saved as a preset at the start does not sound when loaded back at the
end, or when the floor of Tavro's own memory (its lowest value in the last
quarter of the run after the warm-up against the first quarter) grows by more
than --max-growth MiB.

usage: soak.py <program> <output folder> [--seconds N] [--every S] [--seed N]
               [--warm-up S] [--max-growth MiB] [--period FRAMES]
"""

import argparse
import json
import os
import random
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rig  # noqa: E402
import desktop  # noqa: E402  (found through rig's path)

PERF = re.compile(r"perf .*; (\d+) calls since load, round trip median ([\d.]+) ms, p99 ([\d.]+) ms"
                  r"(?:; canvases drawn by the (.*))?")


def say(text):
    print(f"soak: {text}", flush=True)


class Soak:
    def __init__(self, session, seed):
        self.s = session
        self.random = random.Random(seed)
        self.actions = {}
        self.playing = False
        self.presets = os.path.join(session.home, "presets")
        os.makedirs(self.presets)
        self.saved = []

    def count(self, name):
        self.actions[name] = self.actions.get(name, 0) + 1

    # --- the actions
    def step(self):
        self.s.click(*rig.cell_xy(self.random.randrange(11), self.random.randrange(16)))
        self.count("step")

    def knob(self):
        x, y = self.random.choice(rig.BOTTOM_KNOBS_XY + rig.SOUND_KNOBS_XY)
        dy = self.random.randint(-60, 60)
        self.s.xdotool("mousemove", "--window", str(self.s.window.id), str(x), str(y), "mousedown", "1",
                       "mousemove_relative", "--", "0", str(dy // 2), "mousemove_relative", "--", "0", str(dy - dy // 2),
                       "mouseup", "1")
        self.count("knob drag")

    def instrument(self):
        self.s.click(*self.random.choice(rig.INSTRUMENT_TABS_XY))
        self.count("instrument chosen")

    def kit(self):
        self.s.click(*rig.KIT_XY)
        time.sleep(0.4)
        self.s.click(*self.random.choice(list(rig.FACTORY_KIT_XY.values())))
        self.count("kit load")
        # An edited sound makes the page ask first; answer "Load".
        button = rig.wait_for(self.confirmation_button, 8, 0.3)
        if button:
            self.s.click(button, rig.CONFIRM_ROW[1])
            self.count("kit load confirmed")

    def confirmation_button(self):
        """The middle of the confirmation's primary button, or None."""
        x, y, width = rig.CONFIRM_ROW
        accent = [i for i, (r, g, b) in enumerate(self.s.pixels(x, y, width)) if r > 200 and 120 < g < 220 and b < 140]
        return x + (accent[0] + accent[-1]) // 2 if len(accent) >= 20 else None

    def transport(self):
        self.s.click(*rig.PLAY_XY)
        self.playing = not self.playing
        self.count("play/stop")

    def tempo(self):
        self.s.click(*rig.TEMPO_XY, count=2)
        time.sleep(0.3)
        self.s.key("ctrl+a")
        self.s.type_text(str(self.random.randint(60, 200)))
        self.s.key("Return")
        self.count("tempo typed")

    def fill(self):
        self.s.click(*rig.FILL_XY)
        self.count("fill")

    def mute_solo(self):
        lane = self.random.randrange(11)
        self.s.click(*(rig.mute_xy(lane) if self.random.random() < 0.5 else rig.solo_xy(lane)))
        self.count("mute/solo")

    def dialog(self, title, patience):
        """The file dialog's window (zenity's, or JUCE's own)."""
        found = rig.wait_for(lambda: self._window_named(title), patience, 0.3)
        return found or None

    def _window_named(self, title):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=self.s.env,
                                capture_output=True, text=True, timeout=30)
        ids = result.stdout.split()
        return ids[-1] if ids else None

    def dialog_processes(self):
        """The file dialog's own processes (zenity) below Tavro."""
        return [pid for pid in rig.desktop.descendants(self.s.program.process.pid)
                if rig.desktop.process_name(pid) == "zenity"]

    def end_stuck_dialog(self, title):
        """A file dialog whose process is alive but does not draw or answer:
        its threads' stacks go to the output for a look later, then the
        process is killed, as a user would kill it, and Tavro must take that
        as a cancelled dialog: the page's file items come back."""
        stuck = self.dialog_processes()
        if not stuck:
            return False
        shot = self.s.screenshot("stuck-dialog")
        for pid in stuck:
            stacks = os.path.join(self.s.output_dir, f"stuck-dialog-{pid}-stacks.txt")
            try:
                result = subprocess.run(["gdb", "-batch", "-p", str(pid), "-ex", "thread apply all bt"],
                                        capture_output=True, text=True, timeout=120)
                windows = subprocess.run(["xwininfo", "-root", "-tree"], env=self.s.env, capture_output=True,
                                         text=True, timeout=60)
                with open(stacks, "w") as out:
                    out.write(result.stdout + result.stderr + "\n\nWindows:\n" + windows.stdout)
            except (OSError, subprocess.SubprocessError) as error:
                stacks = f"no stacks: {error}"
            say(f"the {title} dialog's process {pid} does not answer; screenshot {shot}, stacks {stacks}")
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if not rig.wait_for(lambda: not self.dialog_processes(), 30, 0.3):
            raise rig.Failure(f"the {title} dialog's process outlived SIGKILL")
        self.count("stuck file dialog killed")
        return True

    def preset(self, saving=None, path=None):
        if saving is None:
            saving = not self.saved or self.random.random() < 0.5
        title = "Save preset" if saving else "Load preset"
        window = None
        # A loaded machine may draw the File menu after the click meant for
        # its item; then the menu is closed and opened once more.
        for attempt, patience in ((1, 15), (2, 90)):
            self.s.click(*rig.FILE_XY)
            time.sleep(0.4 * attempt)
            self.s.click(*(rig.SAVE_PRESET_XY if saving else rig.LOAD_PRESET_XY))
            window = self.dialog(title, patience)
            if window is not None:
                break
            if self.end_stuck_dialog(title):
                return
            self.s.key("Escape")
        if window is None:
            raise rig.Failure(f"no {title} dialog")
        if path is None:
            path = os.path.join(self.presets, f"soak-{len(self.saved)}.tavropreset") if saving else \
                self.random.choice(self.saved)
        self.s.xdotool("windowfocus", "--sync", window)
        if not saving:
            self.s.key("ctrl+l")
        self.s.key("ctrl+a")
        self.s.type_text(path)
        self.s.key("Return")
        if not rig.wait_for(lambda: self._window_named(title) is None, 30, 0.3):
            # GTK's file chooser sometimes keeps a typed path in its
            # completion; what matters is that Tavro's dialog still answers.
            self.s.xdotool("windowfocus", "--sync", window)
            self.s.key("Escape")
            if not rig.wait_for(lambda: self._window_named(title) is None, 30, 0.3):
                if not self.end_stuck_dialog(title):
                    raise rig.Failure(f"the {title} dialog stayed open without a process of its own")
                return
            self.count("file dialog cancelled")
            return
        if saving:
            if not rig.wait_for(lambda: os.path.isfile(path) and os.path.getsize(path) > 0, 60, 0.2):
                raise rig.Failure(f"the preset {path} was not written")
            self.saved.append(path)
            self.count("preset save")
        else:
            self.count("preset load")

    def act(self):
        # Weighted as a session goes: mostly steps and knobs.
        choices = [(self.step, 30), (self.knob, 20), (self.instrument, 6), (self.kit, 4), (self.transport, 4),
                   (self.tempo, 4), (self.fill, 4), (self.mute_solo, 6), (self.preset, 2)]
        action = self.random.choices([c for c, _ in choices], [w for _, w in choices])[0]
        action()
        if not self.playing and self.random.random() < 0.5:
            self.transport()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("output")
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--every", type=float, default=10)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--warm-up", type=float, default=None, help="seconds before the memory counts (default: a quarter, at most 120)")
    parser.add_argument("--max-growth", type=float, default=64.0)
    parser.add_argument("--period", type=int, default=1024, help="JACK period in frames (default 1024)")
    options = parser.parse_args()
    warm_up = options.warm_up if options.warm_up is not None else min(120.0, options.seconds / 4)
    output_dir = os.path.abspath(options.output)
    os.makedirs(output_dir, exist_ok=True)

    session = meter = None
    samples = []
    try:
        session = rig.Session(os.path.abspath(options.program), output_dir, "soak", ui={"perfLog": True},
                              period=options.period)
        meter = rig.Meter(session.jack.name)
        soak = Soak(session, options.seed)
        # A groove to start from, then play.
        for lane, step in ((0, 0), (0, 8), (1, 4), (1, 12), (7, 2), (7, 6), (7, 10), (7, 14)):
            session.click(*rig.cell_xy(lane, step))
        soak.transport()
        # The groove as a preset, to come back to at the end.
        soak.preset(saving=True)
        groove = soak.saved[0]
        started = time.monotonic()
        next_sample = started
        while True:
            now = time.monotonic()
            if not session.alive():
                raise rig.Failure(f"Tavro ended (exit {session.program.process.poll()})")
            if now >= next_sample:
                memory = rig.memory_by_process(session.program.process.pid)
                cpu = desktop.by_process(session.program.process.pid, desktop.cpu_seconds)
                level = meter.take_peak()
                samples.append({"t": round(now - started, 1), "memory_kib": memory, "cpu_s": cpu, "xruns": meter.xruns,
                                "peak": round(level, 4), "actions": sum(soak.actions.values()),
                                "load": round(os.getloadavg()[0], 1)})
                say(f"{now - started:7.1f} s: {sum(soak.actions.values())} actions, {meter.xruns} xruns, "
                    f"peak {level:.3f}, load {os.getloadavg()[0]:.1f}, "
                    + ", ".join(f"{k} {v / 1024:.0f} MiB" for k, v in memory.items()))
                next_sample += options.every
                if now - started >= options.seconds:
                    break
            soak.act()
            time.sleep(soak.random.uniform(0.1, 0.6))
        # Still a working drum machine: the groove loaded back plays. (While
        # the actions run, silence proves nothing: a solo on an empty lane
        # or the volume knob turned down is silence too.)
        loads = soak.actions.get("preset load", 0)
        for _ in range(3):  # a dialog killed as stuck is opened again
            soak.preset(saving=False, path=groove)
            if soak.actions.get("preset load", 0) > loads:
                break
        else:
            raise rig.Failure("the groove saved at the start could not be loaded back")
        time.sleep(2.0)
        meter.take_peak()
        if not rig.wait_for(lambda: meter.take_peak() > 0.01, 3, 0.5):
            soak.transport()  # it was left stopped
            time.sleep(1.0)
            meter.take_peak()
            if not rig.wait_for(lambda: meter.take_peak() > 0.01, 10, 0.5):
                raise rig.Failure("the groove saved at the start does not sound after the soak")
        say("the groove saved at the start plays again after the soak")

        # The page's log: it must still be writing, and its last line has the
        # round trips of every call since the page loaded.
        perf = [PERF.search(note) for note in session.program.notes()]
        perf = [m for m in perf if m]
        if not perf:
            raise rig.Failure("the page wrote no performance log")
        if perf[-1].group(4) != "page":
            raise rig.Failure(f"the page does not draw its canvases itself in WebKitGTK: {perf[-1].group(0)}")
        calls, median, p99 = int(perf[-1].group(1)), float(perf[-1].group(2)), float(perf[-1].group(3))
        report(samples, soak, meter, warm_up, (calls, median, p99), output_dir, options)
    except rig.Failure as failure:
        print(f"soak: FAIL: {failure}", flush=True)
        if session is not None and session.alive():
            try:
                print(f"soak: screenshot {session.screenshot('failure')}", flush=True)
            except rig.Failure:
                pass
        if session is not None and session.program is not None:
            print("soak: Tavro's output (last lines):\n" + "\n".join(session.program.output().splitlines()[-40:]),
                  flush=True)
        if samples:
            with open(os.path.join(output_dir, "soak-samples.json"), "w") as out:
                json.dump(samples, out, indent=1)
        sys.exit(1)
    finally:
        if meter is not None:
            meter.close()
        if session is not None:
            session.close()


def lowest_in(samples, name):
    return min(s["memory_kib"].get(name, 0) for s in samples)


def report(samples, soak, meter, warm_up, calls, output_dir, options):
    """Memory is judged by its lowest values: a garbage-collected process
    (the page's JavaScript in WebKitWebProcess) climbs between collections
    and falls back at each, so two single samples say little. What must stay
    flat is the floor: the lowest value in the last quarter of the run after
    the warm-up against the lowest in its first quarter."""
    after = [s for s in samples if s["t"] >= warm_up] or samples
    quarter = max(1, len(after) // 4)
    early, late = after[:quarter], after[-quarter:]
    first, last = after[0], samples[-1]
    with open(os.path.join(output_dir, "soak-samples.json"), "w") as out:
        json.dump(samples, out, indent=1)
    say(f"duration {last['t']:.0f} s, {sum(soak.actions.values())} actions: "
        + ", ".join(f"{k} {v}" for k, v in sorted(soak.actions.items())))
    loads = sorted(s["load"] for s in samples)
    say(f"crashes 0, xruns reported by JACK {meter.xruns}; machine load (1-minute average) "
        f"median {loads[len(loads) // 2]:.1f}, highest {loads[-1]:.1f} on {os.cpu_count()} cores")
    growth = {}
    for name in first["memory_kib"]:
        start = first["memory_kib"][name]
        end = last["memory_kib"].get(name, 0)
        floor_early, floor_late = lowest_in(early, name), lowest_in(late, name)
        highest = max(s["memory_kib"].get(name, 0) for s in after)
        growth[name] = (floor_late - floor_early) / 1024
        say(f"memory of {name}: {start / 1024:.1f} MiB at {first['t']:.0f} s, {end / 1024:.1f} MiB at "
            f"{last['t']:.0f} s; lowest {floor_early / 1024:.1f} MiB in the first quarter after the warm-up, "
            f"{floor_late / 1024:.1f} MiB in the last ({growth[name]:+.1f} MiB); highest {highest / 1024:.1f} MiB")
        # Whether a floor that rose kept rising or levelled off (caches filling up).
        if len(after) >= 20:
            tenths = [after[len(after) * i // 10:len(after) * (i + 1) // 10] for i in range(10)]
            say(f"  lowest in each tenth after the warm-up: "
                + " ".join(f"{lowest_in(t, name) / 1024:.1f}" for t in tenths) + " MiB")
    cpu_start, cpu_end = first.get("cpu_s", {}), last.get("cpu_s", {})
    span = last["t"] - first["t"]
    shares = [f"{name} {(cpu_end[name] - cpu_start[name]) / span:.2f}" for name in cpu_start
              if span > 0 and cpu_start[name] is not None and cpu_end.get(name) is not None]
    if shares:
        say(f"processor time after the warm-up, share of one core: {', '.join(shares)}")
    say(f"native calls: {calls[0]}, round trip median {calls[1]:.1f} ms, p99 {calls[2]:.1f} ms")
    say(f"samples: {os.path.join(output_dir, 'soak-samples.json')}")
    if growth.get("Tavro", 0) > options.max_growth:
        raise rig.Failure(f"Tavro's memory grew by {growth['Tavro']:.1f} MiB after the warm-up")


if __name__ == "__main__":
    main()
