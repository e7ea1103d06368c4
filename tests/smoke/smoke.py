#!/usr/bin/python3
"""Smoke test of the real Tavro program under Xvfb.

Starts the built program with a fresh home folder, a private runtime folder
and no audio device, while another process holds JUCE's machine-wide lock
file (/var/tmp/juceAppLock_Tavro), which must not keep Tavro from starting.
Waits for its window titled "Tavro" and for the page's note on standard
error, measures the time to that note and the resident memory of the program
and of its web view processes, checks that those processes collect the
page's JavaScript heap in full each time (JSC_useGenerationalGC=0, which the
program's own process does not get, and which a user's own setting of, given
on the second run, overrides), takes a screenshot, clicks a step of the grid
with the mouse, drops a sound file written by sox on the snare's lane name
by XDND as a file manager does (tests/support/xdnd_source.py), checks that a
second start says so, asks the running window
to the front and leaves one window, closes the window the way a window
manager's close button does (a WM_DELETE_WINDOW client message), and checks
the settings files the quit-time save and the shutdown wrote (and the update
checker's note of its check, with nothing cached), among them the
processor's saved pattern, which must hold the clicked step, and its
samples, which must be the dropped file on the snare. A second run
with "startLast" switched off starts while a stranger holds 40 idle
connections to its loopback server (the port found in /proc/net/tcp, as any
local user can), must still show its page, and is ended with SIGTERM, the
system's quit request on Linux: the last state must then be gone from the
settings while the rest stays. A third run starts on a UI.settings whose
value nests arrays 60 KiB deep behind a single-quoted string and a stored
state made by a newer Tavro: it must show its page, and after the quit both
files must be kept aside as "<name>.damaged", whole. A fourth run is killed
with SIGKILL: its web view helper must be gone within 2 s. A last run with a
zlib stand-in that fails every inflate (so the embedded recordings cannot be
decoded) must show the reason in a message window and on standard error,
quit with status 1 on SIGTERM and leave the settings as they were.

usage: smoke.py <program> <output folder> <failing-inflate library>
"""

import fcntl
import json
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree

from Xlib import X, display as xdisplay, protocol

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402
import xdnd_source  # noqa: E402
from desktop import (NOTE_PREFIX, TITLE, WEB_VIEW_HELPER_FLAG, descendants, memory_kib,  # noqa: E402
                     prepare_like_a_window_manager, process_name, proportional_kib, wait_for, windows_titled)


def fail(message):
    print(f"smoke: FAIL: {message}", flush=True)
    sys.exit(1)


class Program:
    """The program with its standard error collected line by line."""

    def __init__(self, path, env):
        self.started = time.monotonic()
        self.process = subprocess.Popen([path], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.note_time = None
        self.lock = threading.Lock()
        for stream in (self.process.stdout, self.process.stderr):
            threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.lock:
                self.lines.append(line.rstrip("\n"))
                if self.note_time is None and line.startswith(NOTE_PREFIX):
                    self.note_time = time.monotonic()

    def notes(self):
        with self.lock:
            return [line for line in self.lines if line.startswith(NOTE_PREFIX)]

    def output(self):
        with self.lock:
            return "\n".join(self.lines)


def close_like_a_window_manager(conn, window):
    protocols = conn.intern_atom("WM_PROTOCOLS")
    delete = conn.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    conn.flush()


# Where the page draws the bass drum's fifth step in its 1152 x 720 layout
# (design pixels are CSS pixels there): the pattern region is 800 wide below
# the 48-high header; its toolbar is 56 high (two rows of pattern slots),
# the lane headers 176 wide, the grid keeps 8 at its right and 80 below for
# the value lane, 136 for the effects: 11 rows of
# (720 - 48 - 56 - 80 - 136) / 11 and 16 cells of (800 - 176 - 8) / 16.
CLICKED_LANE, CLICKED_STEP = 0, 4
TOOLBAR_H = 56
CELL_W = (800 - 176 - 8) / 16
ROW_H = (720 - 48 - TOOLBAR_H - 80 - 136) / 11
CLICK_X = round(176 + (CLICKED_STEP + 0.5) * CELL_W)
CLICK_Y = round(48 + TOOLBAR_H + (CLICKED_LANE + 0.5) * ROW_H)
# A sound file dropped on the snare's lane name, at the lane head's left.
DROPPED_LANE = 1
DROP_X = 60
DROP_Y = round(48 + TOOLBAR_H + (DROPPED_LANE + 0.5) * ROW_H)


def decode_juce_base64(text):
    """JUCE's MemoryBlock::toBase64Encoding: "<size>.<chars>", six bits a
    character from its own alphabet, least significant bit first."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, chars = text.partition(".")
    out = bytearray(int(size))
    for index, char in enumerate(chars):
        value = alphabet.index(char)
        for bit in range(6):
            position = index * 6 + bit
            if value >> bit & 1 and position // 8 < len(out):
                out[position // 8] |= 1 << position % 8
    return bytes(out)


def saved_state(filter_state):
    """The processor state the standalone host keeps (copyXmlToBinary's
    magic and length, then the XML) as an element tree."""
    data = decode_juce_base64(filter_state)
    if int.from_bytes(data[0:4], "little") != 0x21324356:
        fail("the saved processor state is not JUCE's binary XML")
    length = int.from_bytes(data[4:8], "little")
    return ElementTree.fromstring(data[8:8 + length].decode("utf-8"))


def saved_pattern_lane(filter_state, lane):
    """The step mask of one lane (engine slot) of the current bank slot in the
    processor state the standalone host keeps: copyXmlToBinary's magic and
    length, then the XML."""
    sequencer = saved_state(filter_state).find("SEQUENCER")
    if sequencer is None:
        fail("the saved processor state holds no SEQUENCER")
    current = sequencer.get("current", "0")
    for pattern in sequencer.findall("PATTERN"):
        if pattern.get("slot") == current:
            return int(pattern.get(f"lane{lane}", "0"), 16)
    return 0


def settings_values(path):
    values = {}
    for value in ElementTree.parse(path).getroot().iter("VALUE"):
        values[value.get("name")] = value
    return values


def start_first_instance(program, env, conn, deadline):
    """Starts the program and waits for its window. The program's home and
    runtime folders are the test's own, so no other Tavro stands in its way."""
    instance = Program(program, env)
    window = wait_for(lambda: instance.process.poll() is not None or windows_titled(conn, TITLE),
                      max(1.0, deadline - time.monotonic()))
    if isinstance(window, list) and window:
        return instance, window[0]
    fail(f"no window titled {TITLE!r} (exit code {instance.process.poll()})\n{instance.output()}")


def settled_window(conn):
    """The program's one window once its page is up. The window found first
    may be replaced while the program starts (the toolkit makes a new one when
    the window's decorations change), so it is looked up again."""
    windows = wait_for(lambda: windows_titled(conn, TITLE), 10)
    if not windows or len(windows) != 1:
        fail(f"expected one window titled {TITLE!r}, found {len(windows or [])}")
    return windows[0]


def hold_old_lock():
    """Holds JUCE's machine-wide single-instance lock file the way JUCE takes
    it (a write lock on the whole file), as any process of any user can.
    Returns the open file, or None when some other process holds it already,
    which makes the same point."""
    path = "/var/tmp/juceAppLock_Tavro"
    try:
        handle = open(path, "a+")
    except OSError:
        return None
    try:
        fcntl.lockf(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        handle.close()
        return None
    return handle


def listening_port(pid):
    """The loopback port a process listens on, found the way any local user
    can: its socket inodes from /proc/<pid>/fd, the port from /proc/net/tcp."""
    inodes = set()
    try:
        for entry in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{entry}")
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    except OSError:
        return None
    try:
        with open("/proc/net/tcp") as table:
            next(table)
            for line in table:
                fields = line.split()
                address, state, inode = fields[1], fields[3], fields[9]
                if state == "0A" and inode in inodes and address.startswith("0100007F:"):
                    return int(address.split(":")[1], 16)
    except OSError:
        pass
    return None


class PortHolder(threading.Thread):
    """A stranger's program that keeps 40 idle connections open to Tavro's
    loopback server from the moment it listens, opening a new one for each
    the server closes."""

    def __init__(self, pid, count=40):
        super().__init__(daemon=True)
        self.pid, self.count = pid, count
        self.stop = threading.Event()
        self.first_held = None
        self.opened = 0
        self.port = None

    def run(self):
        while not self.stop.is_set() and self.port is None:
            self.port = listening_port(self.pid)
            if self.port is None:
                time.sleep(0.002)
        held = []
        while not self.stop.is_set():
            alive = []
            for connection in held:
                try:
                    if connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                        connection.close()
                        continue
                except BlockingIOError:
                    pass
                except OSError:
                    connection.close()
                    continue
                alive.append(connection)
            held = alive
            while len(held) < self.count and not self.stop.is_set():
                try:
                    connection = socket.create_connection(("127.0.0.1", self.port), timeout=1)
                except OSError:
                    break
                connection.setblocking(False)  # so that looking for a close never waits
                held.append(connection)
                self.opened += 1
            if self.first_held is None and len(held) >= self.count:
                self.first_held = time.monotonic()
            time.sleep(0.01)
        for connection in held:
            connection.close()


def encode_juce_base64(data):
    """JUCE's own base64 form of a memory block ("<size>." then six bits a
    character, least significant first), as the host stores "filterState"."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    number = int.from_bytes(data, "little")
    chars = ((len(data) * 8) + 5) // 6
    return f"{len(data)}." + "".join(table[(number >> (6 * i)) & 63] for i in range(chars))


def decode_juce_base64(text):
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, chars = text.split(".", 1)
    number = 0
    for i, c in enumerate(chars):
        number |= table.index(c) << (6 * i)
    return (number & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def newer_state(stored):
    """The stored processor state as a newer Tavro would write it."""
    block = decode_juce_base64(stored)
    magic, text = block[:4], block[8:].rstrip(b"\0")
    newer = re.sub(rb'(<OrvikState\s+version=")\d+(")', rb"\g<1>99\g<2>", text, count=1)
    if newer == text:
        fail("the stored state carries no version")
    return encode_juce_base64(magic + len(newer).to_bytes(4, "little") + newer + b"\0")


def process_state(pid):
    """The state letter of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


def watch_activations(conn):
    """Sees the requests to bring a window to the front (_NET_ACTIVE_WINDOW
    client messages, sent to the root for the window manager)."""
    conn.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
    conn.sync()


def activations(conn):
    active = conn.intern_atom("_NET_ACTIVE_WINDOW")
    found = []
    while conn.pending_events():
        event = conn.next_event()
        if event.type == X.ClientMessage and event.client_type == active:
            found.append(event.window.id)
    return found


def quit_with_sigterm(instance, what):
    instance.process.terminate()
    try:
        code = instance.process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail(f"the program did not quit on SIGTERM ({what})\n{instance.output()}")
    if code != 0:
        fail(f"the program exited with {code} on SIGTERM ({what})\n{instance.output()}")


# The web view's JavaScriptCore option, and a user's own choice of it.
GC_OPTION = "JSC_useGenerationalGC"
USERS_GC_CHOICE = "1"


def environment_value(pid, name):
    """A variable of the environment a process was started with, or None."""
    with open(f"/proc/{pid}/environ", "rb") as environ:
        for entry in environ.read().split(b"\0"):
            key, _, value = entry.decode(errors="replace").partition("=")
            if key == name:
                return value
    return None


def check_web_view_collector(pid, expected):
    """The web view's helper and WebKit's processes run with the collector
    option `expected`; the program's own process with what it was given."""
    own = environment_value(pid, GC_OPTION)
    given = None if expected == "0" else expected
    if own != given:
        fail(f"the program runs with {GC_OPTION}={own!r}, not the {given!r} it was started with")
    roles = set()
    for child in descendants(pid):
        role = process_name(child)
        value = environment_value(child, GC_OPTION)
        if value != expected:
            fail(f"{role} runs with {GC_OPTION}={value!r}, not {expected!r}")
        roles.add(role)
    if not {"web view helper", "WebKitWebProcess"} <= roles:
        fail(f"the web view's processes were not all found below the program: {sorted(roles)}")
    print(f"smoke: {GC_OPTION}={expected} in {', '.join(sorted(roles))}", flush=True)


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    program, output_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failing_inflate = os.path.abspath(sys.argv[3])
    os.makedirs(output_dir, exist_ok=True)

    home = tempfile.mkdtemp(prefix="tavro-smoke-home-")
    runtime = tempfile.mkdtemp(prefix="tavro-smoke-run-")  # mode 0700, as XDG_RUNTIME_DIR must be
    started = desktop.start_xvfb()
    if started is None:
        fail("Xvfb did not start")
    server, display_name = started
    first = None
    try:
        # No JACK server answers to this name, so the program finds no audio
        # device even where a JACK server runs.
        env = desktop.program_environment(home, runtime, display_name, f"tavro-smoke-{os.getpid()}")
        conn = xdisplay.Display(display_name)
        prepare_like_a_window_manager(conn)

        # Another process holds JUCE's machine-wide lock file: Tavro starts anyway.
        old_lock = hold_old_lock()
        first, window = start_first_instance(program, env, conn, time.monotonic() + 240)
        if old_lock is not None:
            old_lock.close()
        print(f"smoke: started while {'this test' if old_lock else 'another process'} held "
              "/var/tmp/juceAppLock_Tavro", flush=True)
        if not wait_for(lambda: first.note_time is not None, 60):
            fail(f"the page wrote no note on standard error\n{first.output()}")
        window = settled_window(conn)
        seconds_to_note = first.note_time - first.started
        print(f"smoke: the page's note: {first.notes()[0]}", flush=True)
        print(f"smoke: time from start to the page's first note: {seconds_to_note:.2f} s", flush=True)

        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (1152, 720):
            fail(f"the window is {geometry.width} x {geometry.height}, not the editor's 1152 x 720")
        if "1152x720" not in first.notes()[0]:
            fail(f"the page saw another size: {first.notes()[0]}")
        if "without a state" in first.notes()[0]:
            fail(f"the page could not read the program's state: {first.notes()[0]}")

        time.sleep(1.0)  # let the page paint before the screenshot
        pid = first.process.pid
        print(f"smoke: memory of the program: resident {memory_kib(pid) / 1024:.1f} MiB, "
              f"proportional {proportional_kib(pid) / 1024:.1f} MiB", flush=True)
        web_rss = web_pss = 0
        for child in descendants(pid):
            rss, pss = memory_kib(child), proportional_kib(child)
            web_rss, web_pss = web_rss + rss, web_pss + pss
            role = process_name(child)
            print(f"smoke: memory of {role}: resident {rss / 1024:.1f} MiB, proportional {pss / 1024:.1f} MiB",
                  flush=True)
        print(f"smoke: memory of the web view's processes together: resident {web_rss / 1024:.1f} MiB, "
              f"proportional {web_pss / 1024:.1f} MiB", flush=True)
        check_web_view_collector(pid, "0")

        screenshot = os.path.join(output_dir, "smoke-window.png")
        subprocess.run(["import", "-display", display_name, "-window", hex(window.id), screenshot], check=True)
        print(f"smoke: screenshot {screenshot}", flush=True)

        # The mouse switches a step on in the page; the processor's pattern
        # (saved when the window closes, below) must hold it.
        subprocess.run(["xdotool", "mousemove", "--window", str(window.id), str(CLICK_X), str(CLICK_Y),
                        "click", "1"], env=env, check=True)
        time.sleep(1.0)
        clicked = os.path.join(output_dir, "smoke-step-clicked.png")
        subprocess.run(["import", "-display", display_name, "-window", hex(window.id), clicked], check=True)
        print(f"smoke: clicked step {CLICKED_STEP + 1} of lane {CLICKED_LANE + 1} at ({CLICK_X}, {CLICK_Y}); "
              f"screenshot {clicked}", flush=True)

        # A sound file dropped on the snare's lane name from outside, as a
        # file manager drops it: the web view asks to load it as a page,
        # Tavro loads it as the snare's sample instead (the saved state,
        # below, must name it).
        sample = os.path.join(home, "dropped kick.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "16", sample, "synth", "0.3", "sine", "60"],
                       check=True)
        origin = window.translate_coords(conn.screen().root, 0, 0)
        done, accepted = xdnd_source.drop_file(conn, -origin.x + DROP_X, -origin.y + DROP_Y, sample)
        if not done or not accepted:
            fail(f"the window did not take the dropped file (finished {done}, accepted {accepted})")
        time.sleep(1.0)
        dropped = os.path.join(output_dir, "smoke-file-dropped.png")
        subprocess.run(["import", "-display", display_name, "-window", hex(window.id), dropped], check=True)
        print(f"smoke: dropped a sound file on lane {DROPPED_LANE + 1}; screenshot {dropped}", flush=True)

        # The program's update checker starts 4 s after the program and notes
        # the day's check; with no endpoint configured it asks no one, so
        # nothing is cached.
        update_path = os.path.join(home, ".config", "Marrow Works", "Tavro", "Update.settings")
        if not wait_for(lambda: os.path.exists(update_path)
                        and "lastCheck" in settings_values(update_path), 20):
            fail("the update checker did not note its check in Update.settings")
        update_values = settings_values(update_path)
        if "cachedVersion" in update_values:
            fail(f"a fresh installation cached a release: {sorted(update_values)}")
        print(f"smoke: the update checker noted its check ({update_values['lastCheck'].get('val')}) "
              "and cached nothing", flush=True)

        # A second start of the same user says so, asks the running window to
        # the front and exits.
        watch_activations(conn)
        activations(conn)
        second = Program(program, env)
        try:
            code = second.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            second.process.kill()
            fail("a second start did not hand over to the running instance")
        if code != 0:
            fail(f"a second start exited with {code}\n{second.output()}")
        if not wait_for(lambda: "Tavro: Tavro is already running; its window was brought to the front"
                        in second.output(), 5):
            fail(f"a second start did not say that Tavro runs\n{second.output()}")
        raised = wait_for(lambda: window.id in activations(conn), 10)
        if not raised:
            fail("the running window was not asked to the front")
        if len(windows_titled(conn, TITLE)) != 1:
            fail("a second start left more than one window")
        if first.process.poll() is not None:
            fail("the running instance stopped when a second one started")
        print("smoke: a second start said so and brought the running window to the front", flush=True)

        close_like_a_window_manager(conn, window)
        try:
            code = first.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail(f"the program did not quit after its window was closed\n{first.output()}")
        if code != 0:
            fail(f"the program exited with {code}\n{first.output()}")
        if len(first.notes()) != 1:
            fail(f"expected one note from the page, got {first.notes()}")

        config = os.path.join(home, ".config")
        app_settings = settings_values(os.path.join(config, "Tavro.settings"))
        for key in ("windowX", "windowY", "audioSetup", "filterState"):
            if key not in app_settings:
                fail(f"Tavro.settings holds no {key!r}: {sorted(app_settings)}")
        stored_state = app_settings["filterState"].get("val")
        ui_settings = settings_values(os.path.join(config, "Marrow Works", "Tavro", "UI.settings"))
        ui = json.loads(ui_settings["ui"].get("val"))
        if (ui.get("winW"), ui.get("winH")) != (1152, 720):
            fail(f"UI.settings holds the editor size {ui.get('winW')} x {ui.get('winH')}, not 1152 x 720")
        steps = saved_pattern_lane(app_settings["filterState"].get("val"), CLICKED_LANE)
        if steps != 1 << CLICKED_STEP:
            fail(f"the saved pattern's lane {CLICKED_LANE} is {steps:#x}, not the clicked step {1 << CLICKED_STEP:#x}")
        print(f"smoke: the processor's saved pattern holds the clicked step (lane {CLICKED_LANE} = {steps:#x})",
              flush=True)
        samples = [(s.get("instrument"), s.get("path")) for s in saved_state(stored_state).iter("SAMPLE")]
        if samples != [("sd", sample)]:
            fail(f"the saved state's samples are {samples}, not the file dropped on the snare")
        print("smoke: the saved state names the file dropped on the snare as its sample", flush=True)
        print(f"smoke: settings written: window at ({app_settings['windowX'].get('val')}, "
              f"{app_settings['windowY'].get('val')}), editor {ui['winW']} x {ui['winH']}", flush=True)

        ui["startLast"] = False
        ui_path = os.path.join(config, "Marrow Works", "Tavro", "UI.settings")
        tree = ElementTree.parse(ui_path)
        for value in tree.getroot().iter("VALUE"):
            if value.get("name") == "ui":
                value.set("val", json.dumps(ui, separators=(",", ":")))
        tree.write(ui_path)

        # A stranger holds 40 idle connections to the loopback server from
        # the moment it listens: the page must load all the same.
        first = Program(program, dict(env, **{GC_OPTION: USERS_GC_CHOICE}))
        holder = PortHolder(first.process.pid)
        holder.start()
        if not wait_for(lambda: first.note_time is not None or first.process.poll() is not None, 90):
            fail(f"the page wrote no note while a stranger held connections\n{first.output()}")
        if first.note_time is None:
            fail(f"the program ended while a stranger held connections\n{first.output()}")
        holder.stop.set()
        holder.join(timeout=10)
        if holder.first_held is None or holder.first_held > first.note_time:
            fail("the stranger did not hold its connections before the page was up; the attack proves nothing")
        print(f"smoke: the page came up {first.note_time - first.started:.2f} s after the start while a stranger "
              f"held 40 idle connections to port {holder.port} ({holder.opened} opened in all)", flush=True)
        windows = wait_for(lambda: windows_titled(conn, TITLE), 30)
        if not windows:
            fail("no window on the second run")
        check_web_view_collector(first.process.pid, USERS_GC_CHOICE)
        quit_with_sigterm(first, "second run")
        app_settings = settings_values(os.path.join(config, "Tavro.settings"))
        if "filterState" in app_settings:
            fail("with startLast off the last state is still in Tavro.settings")
        for key in ("windowX", "windowY", "audioSetup"):
            if key not in app_settings:
                fail(f"Tavro.settings lost {key!r} on the second run")
        for path in (os.path.join(config, "Tavro.settings"), ui_path):
            mode = stat.S_IMODE(os.stat(path).st_mode)
            if mode != 0o600:
                fail(f"{path} may be read by others (mode {mode:o})")
        print("smoke: SIGTERM ran the quit-time save; startLast off dropped the last state; the settings are the"
              " user's alone", flush=True)

        # A UI.settings that once crashed every start, and a state made by a
        # newer Tavro: both are refused, kept aside whole, and the page shows.
        # The user had switched the start with the last state off; settings
        # that cannot be read never switch it on again.
        run = 60 * 1024
        hostile = "'\"'" + "[" * run
        tree = ElementTree.parse(ui_path)
        for value in tree.getroot().iter("VALUE"):
            if value.get("name") == "ui":
                value.set("val", hostile)
        tree.write(ui_path)
        with open(ui_path, "rb") as before:
            ui_before = before.read()
        app_path = os.path.join(config, "Tavro.settings")
        tree = ElementTree.parse(app_path)
        newer = newer_state(stored_state)
        ElementTree.SubElement(tree.getroot(), "VALUE", {"name": "filterState", "val": newer})
        tree.write(app_path)
        with open(app_path, "rb") as before:
            app_before = before.read()

        first, _ = start_first_instance(program, env, conn, time.monotonic() + 240)
        if not wait_for(lambda: first.note_time is not None or first.process.poll() is not None, 60):
            fail(f"the page wrote no note on a hostile UI.settings\n{first.output()}")
        if first.process.poll() is not None:
            fail(f"the program ended on a hostile UI.settings ({first.process.poll()})\n{first.output()}")
        quit_with_sigterm(first, "hostile files")
        output = first.output()
        for path, content, what in ((ui_path, ui_before, "UI.settings"), (app_path, app_before, "Tavro.settings")):
            try:
                with open(path + ".damaged", "rb") as aside:
                    if aside.read() != content:
                        fail(f"{what}.damaged is not the refused file")
            except OSError:
                fail(f"{what} was not kept aside\n{output}")
            if f"it was kept as {what}.damaged" not in output and f"kept the file as {what}.damaged" not in output:
                fail(f"standard error does not say that {what} was kept aside\n{output}")
        ui = json.loads(settings_values(ui_path)["ui"].get("val"))
        if (ui.get("winW"), ui.get("winH")) != (1152, 720):
            fail(f"UI.settings was not written afresh: {ui}")
        if ui.get("startLast") is not False:
            fail(f"an unreadable UI.settings switched the start with the last state on again: {ui}")
        if "filterState" in settings_values(app_path):
            fail("the session was stored although the start with the last state was off")
        print("smoke: a hostile UI.settings and a newer state were refused and kept aside; the page came up;"
              " the last state stayed off", flush=True)

        # Killed outright, the program takes its web view helper with it.
        first, window = start_first_instance(program, env, conn, time.monotonic() + 240)
        if not wait_for(lambda: first.note_time is not None, 60):
            fail(f"the page wrote no note on the fourth run\n{first.output()}")
        helpers = [p for p in descendants(first.process.pid) if WEB_VIEW_HELPER_FLAG in desktop.command_line(p)]
        if not helpers:
            fail("the program has no web view helper")
        first.process.kill()
        first.process.wait()
        killed = time.monotonic()
        gone = wait_for(lambda: all(process_state(p) in (None, "Z", "X") for p in helpers), 2.0, 0.02)
        if not gone:
            for p in helpers:
                if process_state(p) not in (None, "Z", "X"):
                    os.kill(p, 9)
            fail("the web view helper outlived the killed program by more than 2 s")
        print(f"smoke: the web view helper was gone {time.monotonic() - killed:.2f} s after SIGKILL of the program",
              flush=True)

        with open(os.path.join(config, "Tavro.settings"), "rb") as before:
            settings_before = before.read()
        broken = Program(program, dict(env, LD_PRELOAD=failing_inflate))
        first = broken
        reason = "Tavro: Cannot decode bundled Tavro samples"
        alert = wait_for(lambda: broken.process.poll() is not None or windows_titled(conn, "Tavro can't start"), 60)
        if not isinstance(alert, list) or not alert:
            fail(f"no message window when the recordings cannot be decoded (exit code {broken.process.poll()})\n"
                 f"{broken.output()}")
        if not wait_for(lambda: reason in broken.output(), 10):
            fail(f"the reason is not on standard error\n{broken.output()}")
        screenshot = os.path.join(output_dir, "smoke-cannot-start.png")
        subprocess.run(["import", "-display", display_name, "-window", hex(alert[0].id), screenshot], check=True)
        broken.process.terminate()
        try:
            code = broken.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail("the program that cannot start did not quit on SIGTERM")
        if code != 1:
            fail(f"the program that cannot start exited with {code}, not 1")
        with open(os.path.join(config, "Tavro.settings"), "rb") as after:
            if after.read() != settings_before:
                fail("a start that failed changed Tavro.settings")
        print(f"smoke: a start without its recordings showed {reason!r} and quit with 1 ({screenshot})", flush=True)
        print("smoke: PASS", flush=True)
    finally:
        if first is not None and first.process.poll() is None:
            first.process.kill()
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    main()
