#!/usr/bin/python3
"""The program's audio output as a musician meets it, from the outside.

First with no audio device at all (no JACK server answers to Tavro's server
name, and the test machine has no sound card): the page's status line says
"No audio output: Audio & MIDI…" (the page writes what its status line says
of the output to standard error, which the test reads), and a press of Play
changes nothing: the play button stays dark and nothing is remembered to
start later. Then on a JACK dummy server of the test's own: a beat clicked
in and played is heard, the server is killed while it plays, the status line
says that JACK went away and the play button goes dark (the playheads stop
with it); the server is started again under its name, Tavro reconnects by
itself (its ports come back, the status line says the output runs again),
nothing plays by itself, and Play is heard again. A screenshot of the window
goes into the output folder at every stage (devices-NN-<stage>.png).

usage: devices.py <program> <output folder>
"""

import os
import shutil
import sys
import tempfile

import jack
import numpy

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rig  # noqa: E402
from rig import desktop, wait_for  # noqa: E402

from Xlib import display as xdisplay  # noqa: E402

NO_OUTPUT = "status line: No audio output: Audio & MIDI…"
JACK_GONE = "status line: JACK went away, waiting for it: Audio & MIDI…"
RUNNING_AGAIN = "status line: audio output running"
# A pixel inside the play button beside its text: the look's "on" colour
# while it shows Stop, the surface's while it shows Play.
PLAY_LIT_XY = (165, 12)
SILENT = 1e-6


def say(text):
    print(f"devices: {text}", flush=True)


def check(condition, message):
    if not condition:
        raise rig.Failure(message)


def play_lit(session):
    r, g, b = session.pixels(*PLAY_LIT_XY, 1)[0]
    return r > 200 and g > 120 and b < 140  # lumen's amber


def noted(program, text, timeout):
    return wait_for(lambda: text in program.notes(), timeout, 0.1)


class Bare:
    """The program on a private Xvfb with no audio device: only what the
    screenshots and clicks need of a session."""

    def __init__(self, program, output_dir):
        self.output_dir = output_dir
        self.tag = "devices"
        self.shot = 0
        self.home = tempfile.mkdtemp(prefix="tavro-devices-home-")
        self.runtime = tempfile.mkdtemp(prefix="tavro-devices-run-")
        self.xvfb_log = open(os.path.join(output_dir, "devices-xvfb.log"), "w")
        self.xvfb, self.display_name = rig.start_xvfb(self.xvfb_log)
        self.env = desktop.program_environment(self.home, self.runtime, self.display_name,
                                               f"tavro-devices-nobody-{os.getpid()}")
        self.conn = xdisplay.Display(self.display_name)
        rig.prepare_like_a_window_manager(self.conn)
        self.program = rig.Program(program, self.env)
        self.window = wait_for(lambda: self.program.process.poll() is not None or rig.top_window(self.conn), 240, 0.2)
        if not self.window or self.window is True:
            raise rig.Failure(f"no Tavro window\n{self.program.output()}")
        if not wait_for(lambda: self.program.notes(), 120, 0.1):
            raise rig.Failure(f"the page wrote no note\n{self.program.output()}")
        self.window = wait_for(lambda: rig.top_window(self.conn), 60, 0.2)

    # The same pieces a Session has.
    xdotool = rig.Session.xdotool
    click = rig.Session.click
    screenshot = rig.Session.screenshot
    pixels = rig.Session.pixels

    def close(self):
        if self.program.process.poll() is None:
            self.program.process.terminate()
            self.program.process.wait(timeout=30)
        self.xvfb.terminate()
        self.xvfb.wait()
        self.xvfb_log.close()
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)


def without_a_device(program, output_dir):
    bare = Bare(program, output_dir)
    try:
        check(noted(bare.program, NO_OUTPUT, 30),
              f"the status line did not say there is no output\n{bare.program.output()}")
        rig.Session.page_settled(bare)
        bare.screenshot("no-device")
        bare.click(*rig.PLAY_XY)
        bare.screenshot("no-device-play-pressed")
        check(not wait_for(lambda: play_lit(bare), 2, 0.2), "Play lit up with no audio output")
        say("no device: the status line says \"No audio output: Audio & MIDI…\"; Play stays dark")
        return bare.shot
    finally:
        bare.close()


def heard(session, seconds=2.0):
    recorder = session.recorder
    frames = int(seconds * rig.RATE)
    recorder.start()
    check(recorder.wait_frames(frames, 60 + 4 * seconds), "the recording stalled")
    return float(numpy.max(numpy.abs(recorder.take(frames))))


def server_killed_and_restarted(program, output_dir, first_shot):
    session = rig.Session(program, output_dir, "devices", record_seconds=3)
    session.shot = first_shot
    try:
        for step in (0, 4, 8, 12):
            session.click(*rig.cell_xy(0, step))
        session.click(*rig.PLAY_XY)
        check(wait_for(lambda: play_lit(session), 10, 0.2), "Play did not light up")
        loud = heard(session)
        check(loud > 0.01, f"nothing heard while playing (peak {loud})")
        session.screenshot("playing")
        say(f"playing on JACK: heard (peak {loud:.3f})")

        session.recorder.close()
        session.recorder = None
        session.jack.end()
        check(noted(session.program, JACK_GONE, 30),
              f"the status line did not say that JACK went away\n{session.program.output()}")
        check(wait_for(lambda: not play_lit(session), 10, 0.2), "Stop stayed lit with the server gone")
        session.screenshot("server-killed")
        say("server killed: the status line says JACK went away; the transport shows stopped")

        session.jack.restart()
        ports = jack.Client("tavro-test-ports", no_start_server=True, servername=session.jack.name)
        try:
            check(wait_for(lambda: rig.tavro_ports_on(ports), 60, 0.2),
                  f"Tavro did not come back to the restarted server\n{session.program.output()}")
        finally:
            ports.close()
        check(noted(session.program, RUNNING_AGAIN, 30),
              f"the status line did not clear\n{session.program.output()}")
        session.recorder = rig.Recorder(session.jack.name, 3)
        session.recorder.connect()
        quiet = heard(session, 1.0)
        check(quiet <= SILENT, f"Tavro played by itself after reconnecting (peak {quiet})")
        check(not play_lit(session), "Play lit up by itself after reconnecting")
        session.screenshot("server-restarted")
        session.click(*rig.PLAY_XY)
        check(wait_for(lambda: play_lit(session), 10, 0.2), "Play did not light up after reconnecting")
        loud = heard(session)
        check(loud > 0.01, f"nothing heard after reconnecting (peak {loud})")
        session.screenshot("playing-again")
        say(f"server restarted: Tavro reconnected by itself, stayed stopped, and Play is heard (peak {loud:.3f})")
        check(session.alive(), "Tavro ended")
    except rig.Failure:
        if session.alive():
            try:
                session.screenshot("failure")
            except rig.Failure:
                pass
        print(f"devices: Tavro's output:\n{session.program.output()}", flush=True)
        raise
    finally:
        session.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    program, output_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(output_dir, exist_ok=True)
    try:
        shots = without_a_device(program, output_dir)
        server_killed_and_restarted(program, output_dir, shots)
    except rig.Failure as failure:
        print(f"devices: FAIL: {failure}", flush=True)
        sys.exit(1)
    say("PASS")


if __name__ == "__main__":
    main()
