"""The pieces a whole-program test with real audio needs: a private Xvfb, a
JACK server of the test's own with the dummy back end, the real Tavro program
on both with an empty home folder, a recorder and a MIDI sender on the JACK
graph (Debian's python3-jack-client), the mouse and keyboard through xdotool,
screenshots, and the memory of the program and its web view processes.

Every name a test run uses is its own: the display number, the home and
runtime folders; the JACK server takes a name from a small pool (jack_pool).
Nothing here waits for a fixed time where it can wait for a condition instead.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import jack
import numpy

from Xlib import display as xdisplay

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import jack_pool  # noqa: E402
from desktop import (NOTE_PREFIX, TITLE, memory_by_process, prepare_like_a_window_manager,  # noqa: E402,F401
                     top_window, wait_for)

_die_with_parent = desktop.die_with_parent

RATE = 48000
PERIOD = 256


class Failure(Exception):
    pass


def start_xvfb(log):
    started = desktop.start_xvfb(log)
    if started is None:
        raise Failure("Xvfb did not start")
    return started


class JackServer:
    """jackd with the dummy back end under a name from the pool of test
    server names (jack_pool). The dummy back end's clock counts frames
    exactly; --sync makes every cycle wait for every client, so a loaded
    machine delays cycles but never drops frames from a recording."""

    def __init__(self, output_dir, tag, rate=RATE, period=PERIOD):
        self.log_path = os.path.join(output_dir, f"jackd-{tag}-{os.getpid()}.log")
        self.log = open(self.log_path, "w")
        env = dict(os.environ, JACK_NO_AUDIO_RESERVATION="1")
        jack.set_error_function(lambda message: None)  # "cannot connect" while jackd starts
        jack.set_info_function(lambda message: None)
        try:
            self.server = jack_pool.PooledJack(
                ["--no-realtime", "--sync", "--timeout", "10000",
                 "-d", "dummy", "-r", str(rate), "-p", str(period), "-C", "0", "-P", "2"],
                env, self.log, self._answers)
        except RuntimeError as error:
            self.log.close()
            raise Failure(f"jackd did not start: {error} (see {self.log_path})")
        self.name = self.server.name
        self.process = self.server.process
        os.environ["JACK_DEFAULT_SERVER"] = self.name

    @staticmethod
    def _answers(name):
        try:
            client = jack.Client("tavro-test-probe", no_start_server=True, servername=name)
        except jack.JackError:
            return False
        client.close()
        return True

    def end(self):
        """Ends jackd (a server going away); the name stays this run's."""
        self.server.stop()

    def restart(self):
        if not self.server.restart():
            raise Failure(f"jackd did not start again (see {self.log_path})")
        self.process = self.server.process

    def stop(self):
        self.server.close()
        self.log.close()


class Recorder:
    """Two JACK clients of the test's own around Tavro: "sender" plays MIDI
    messages into Tavro:midi_in at exact frames of the server's clock, and
    "recorder" keeps Tavro's two outputs frame by frame, indexed by the
    server's frame clock, and counts the xruns JACK reports. JACK runs the
    sender before Tavro and the recorder after it in every cycle, so all
    three see the same frames."""

    def __init__(self, server_name, seconds):
        self.frames = int(seconds * RATE)
        self.audio = numpy.zeros((2, self.frames), dtype=numpy.float32)
        self.origin = None  # server frame of audio[:, 0]
        self.written_until = 0  # frames of audio filled so far
        self.recording = False
        self.xruns = 0
        self.pending = []  # (server frame, bytes), sorted
        self.pending_lock = threading.Lock()
        self.missed = 0

        self.sender = jack.Client("tavro-test-sender", no_start_server=True, servername=server_name)
        self.midi_out = self.sender.midi_outports.register("notes")
        self.sender.set_process_callback(self._send)
        self.recorder = jack.Client("tavro-test-recorder", no_start_server=True, servername=server_name)
        self.inputs = [self.recorder.inports.register(f"in_{i + 1}") for i in range(2)]
        self.recorder.set_process_callback(self._record)
        self.recorder.set_xrun_callback(self._xrun)
        self.sender.activate()
        self.recorder.activate()

    def _xrun(self, delay):
        self.xruns += 1

    def _send(self, frames):
        self.midi_out.clear_buffer()
        start = self.sender.last_frame_time
        with self.pending_lock:
            while self.pending and self.pending[0][0] < start + frames:
                frame, data = self.pending.pop(0)
                if frame < start:
                    self.missed += 1
                    continue
                self.midi_out.write_midi_event(frame - start, data)

    def _record(self, frames):
        start = self.recorder.last_frame_time
        if not self.recording:
            return
        if self.origin is None:
            self.origin = start
        offset = start - self.origin
        if offset < 0 or offset + frames > self.frames:
            self.recording = False
            return
        for channel, port in enumerate(self.inputs):
            self.audio[channel, offset:offset + frames] = port.get_array()
        self.written_until = offset + frames

    def connect(self, tavro="Tavro"):
        self.recorder.connect(f"{tavro}:out_1", self.inputs[0].name)
        self.recorder.connect(f"{tavro}:out_2", self.inputs[1].name)
        self.sender.connect(self.midi_out.name, f"{tavro}:midi_in")

    def now(self):
        return self.recorder.frame_time

    def start(self):
        """Records from the next cycle on, into a cleared buffer."""
        self.recording = False
        self.audio[:] = 0.0
        self.origin = None
        self.written_until = 0
        self.recording = True

    def wait_frames(self, frames, timeout):
        """Waits until `frames` frames are recorded; false on a timeout."""
        return wait_for(lambda: self.written_until >= frames, timeout, 0.05)

    def frame_of_server(self, server_frame):
        return server_frame - self.origin

    def send(self, messages):
        """messages: (server frame, bytes) in the future."""
        with self.pending_lock:
            self.pending.extend(messages)
            self.pending.sort(key=lambda m: m[0])

    def take(self, frames):
        """A copy of the first `frames` recorded frames, mixed to mono."""
        return (self.audio[0, :frames] + self.audio[1, :frames]) * 0.5

    def close(self):
        for client in (self.recorder, self.sender):
            try:
                client.deactivate()
                client.close()
            except jack.JackError:
                pass


class Program:
    """The real Tavro with its standard output and error collected."""

    def __init__(self, path, env):
        self.process = subprocess.Popen([path], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, preexec_fn=_die_with_parent)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def notes(self):
        with self.lock:
            return [line[len(NOTE_PREFIX):] for line in self.lines if line.startswith(NOTE_PREFIX)]

    def output(self):
        with self.lock:
            return "\n".join(self.lines)


def tavro_ports_on(client):
    """Whether Tavro's audio outputs and MIDI input are on the client's server."""
    names = [p.name for p in client.get_ports("Tavro:")]
    return all(f"Tavro:{p}" in names for p in ("out_1", "out_2", "midi_in"))


class Session:
    """Xvfb, a JACK server and Tavro on both, with the test's recorder
    connected. `ui` goes into the user-interface settings before the start."""

    def __init__(self, program, output_dir, tag, record_seconds=None, ui=None, period=PERIOD):
        self.output_dir = output_dir
        self.tag = tag
        self.home = tempfile.mkdtemp(prefix=f"tavro-{tag}-home-")
        self.runtime = tempfile.mkdtemp(prefix=f"tavro-{tag}-run-")
        self.xvfb_log = open(os.path.join(output_dir, f"{tag}-xvfb.log"), "w")
        self.xvfb = self.jack = self.program = self.recorder = None
        self.shot = 0
        try:
            self.xvfb, self.display_name = start_xvfb(self.xvfb_log)
            self.jack = JackServer(output_dir, tag, period=period)
            if ui is not None:
                folder = os.path.join(self.home, ".config", "Marrow Works", "Tavro")
                os.makedirs(folder)
                import json
                from xml.sax.saxutils import quoteattr
                with open(os.path.join(folder, "UI.settings"), "w") as settings:
                    settings.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
                                   f'  <VALUE name="ui" val={quoteattr(json.dumps(ui))}/>\n</PROPERTIES>\n')
            self.env = desktop.program_environment(self.home, self.runtime, self.display_name, self.jack.name,
                                                   JACK_NO_AUDIO_RESERVATION="1")
            self.conn = xdisplay.Display(self.display_name)
            prepare_like_a_window_manager(self.conn)
            self.program = Program(program, self.env)
            self.window = wait_for(lambda: self.program.process.poll() is not None or top_window(self.conn), 240, 0.2)
            if not self.window or self.window is True:
                raise Failure(f"no Tavro window (exit {self.program.process.poll()})\n{self.program.output()}")
            if not wait_for(lambda: self.program.notes(), 120, 0.1):
                raise Failure(f"the page wrote no note\n{self.program.output()}")
            # The first window may be replaced while the program starts:
            # look it up again now that the page is up.
            self.window = wait_for(lambda: top_window(self.conn), 60, 0.2)
            if not self.window:
                raise Failure(f"the Tavro window went away\n{self.program.output()}")
            self.ports = jack.Client("tavro-test-ports", no_start_server=True, servername=self.jack.name)
            if not wait_for(lambda: self._tavro_ports(), 60, 0.2):
                raise Failure(f"Tavro's JACK ports did not appear\n{self.program.output()}")
            self.ports.close()
            if record_seconds is not None:
                self.recorder = Recorder(self.jack.name, record_seconds)
                self.recorder.connect()
            self.page_settled()
        except BaseException:
            self.close()
            raise

    def _tavro_ports(self):
        return tavro_ports_on(self.ports)

    def page_settled(self):
        time.sleep(1.0)  # the page paints its first frames

    # --- the mouse and the keyboard, as a user's
    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True, timeout=60)

    def click(self, x, y, count=1):
        self.xdotool("mousemove", "--window", str(self.window.id), str(round(x)), str(round(y)),
                     "click", "--repeat", str(count), "--delay", "80", "1")

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "60", text)

    def screenshot(self, stage):
        self.shot += 1
        path = os.path.join(self.output_dir, f"{self.tag}-{self.shot:02d}-{stage}.png")
        try:
            subprocess.run(["import", "-display", self.display_name, "-window", hex(self.window.id), path],
                           check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except (subprocess.SubprocessError, OSError) as error:
            raise Failure(f"no screenshot of stage {stage}: {error}")
        return path

    def pixels(self, x, y, width):
        """The colours (r, g, b, 0..255) of a row of pixels of the window."""
        result = subprocess.run(["import", "-display", self.display_name, "-window", hex(self.window.id),
                                 "-crop", f"{width}x1+{round(x)}+{round(y)}", "-depth", "8", "txt:-"],
                                capture_output=True, text=True, timeout=120)
        row = []
        for line in result.stdout.splitlines():
            if line.startswith("#"):
                continue
            numbers = line.split("(", 1)[1].split(")", 1)[0].split(",")
            row.append(tuple(int(float(n)) for n in numbers[:3]))
        return row

    def alive(self):
        return self.program is not None and self.program.process.poll() is None

    def close(self):
        if self.recorder is not None:
            self.recorder.close()
        if self.program is not None and self.program.process.poll() is None:
            self.program.process.terminate()
            try:
                self.program.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.program.process.kill()
                self.program.process.wait()
        if self.jack is not None:
            self.jack.stop()
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait()
        self.xvfb_log.close()
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)


# Where the page draws its controls in the 1152 x 720 window (CSS pixels at
# zoom 1, the wide layout): the grid's cells start at x 178, y 106 (below
# the pattern toolbar's two rows of slots), 38.5 apart across and 36.36
# down, 34.5 wide and 32.36 high; each lane's mute and solo buttons sit left
# of its first cell; the transport's play button and tempo field are in the
# header, the kit menu's button at its right.
def cell_xy(lane, step):
    return 178 + 38.5 * step + 17, 106 + 36.36 * lane + 16


def mute_xy(lane):
    return 132, 122 + 36.36 * lane


def solo_xy(lane):
    return 160, 122 + 36.36 * lane


PLAY_XY = (129, 23)
TEMPO_XY = (213, 23)
KIT_XY = (1000, 23)
# The top of the master compressor knob's ring (half its range): dark below
# half, lit in the look's colour above.
COMP_RING_TOP_XY = (848, 622)
# The factory kits in the kit menu, top to bottom.
FACTORY_KIT_XY = {"Classic": (1040, 77), "Warehouse": (1040, 103), "Hard Techno": (1040, 129),
                  "House Swing": (1040, 155), "Distorted": (1040, 181)}


class Meter:
    """A light JACK client of the test's own that hears Tavro's outputs and
    keeps only their peak, and counts the xruns JACK reports."""

    def __init__(self, server_name, tavro="Tavro"):
        self.client = jack.Client("tavro-test-meter", no_start_server=True, servername=server_name)
        self.inputs = [self.client.inports.register(f"in_{i + 1}") for i in range(2)]
        self.level = 0.0
        self.xruns = 0
        self.client.set_process_callback(self._process)
        self.client.set_xrun_callback(self._xrun)
        self.client.activate()
        for i, port in enumerate(self.inputs):
            self.client.connect(f"{tavro}:out_{i + 1}", port.name)

    def _xrun(self, delay):
        self.xruns += 1

    def _process(self, frames):
        for port in self.inputs:
            level = float(numpy.max(numpy.abs(port.get_array())))
            if level > self.level:
                self.level = level

    def take_peak(self):
        level, self.level = self.level, 0.0
        return level

    def close(self):
        try:
            self.client.deactivate()
            self.client.close()
        except jack.JackError:
            pass


# More of the page, for the soak: the Fill button in the header; the knobs
# of the effects and master row along the bottom and of the sound panel at
# the right; the header's File menu.
FILL_XY = (477, 23)
BOTTOM_KNOBS_XY = [(40, 645), (104, 645), (168, 645), (232, 645), (313, 645), (379, 645), (445, 645),
                   (509, 645), (575, 645), (723, 645), (789, 645), (853, 645), (919, 645)]
SOUND_KNOBS_XY = [(836, 210), (892, 210), (948, 210), (1004, 210), (1116, 210), (836, 302), (892, 302),
                  (948, 302)]
INSTRUMENT_TABS_XY = [(823 + 30.6 * i, 97) for i in range(11)]
FILE_XY = (1080, 23)
SAVE_PRESET_XY = (1040, 55)
# The page's confirmation before a kit replaces an edited sound: its
# primary button ("Load", in the accent colour) sits on this row, right of
# the middle; the dialog grows with the kit's name.
CONFIRM_ROW = (660, 411, 200)  # x, y, width searched
LOAD_PRESET_XY = (1040, 81)
