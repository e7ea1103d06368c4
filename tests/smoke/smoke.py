#!/usr/bin/python3
"""Smoke test of the real Tavro program under Xvfb.

Starts the built program with a fresh home folder and no audio device, waits
for its window titled "Tavro" and for the page's note on standard error,
measures the time to that note and the resident memory of the program and of
its web view processes, takes a screenshot, checks that a second start hands
over and leaves one window, closes the window the way a window manager's close
button does (a WM_DELETE_WINDOW client message), and checks the settings files
the quit-time save and the shutdown wrote. A second run with "startLast"
switched off is ended with SIGTERM, the system's quit request on Linux: the
last state must then be gone from the settings while the rest stays. A last
run with a zlib stand-in that fails every inflate (so the embedded
recordings cannot be decoded) must show the reason in a message window and
on standard error, quit with status 1 on SIGTERM and leave the settings as
they were.

usage: smoke.py <program> <output folder> <failing-inflate library>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree
import json

from Xlib import X, Xatom, display as xdisplay, protocol

NOTE_PREFIX = "Marrow Works panel: "
TITLE = "Tavro"


def fail(message):
    print(f"smoke: FAIL: {message}", flush=True)
    sys.exit(1)


def start_xvfb():
    """A private X server on a free display number well away from :0."""
    for attempt in range(20):
        wanted = 200 + (os.getpid() + attempt * 37) % 700
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", f":{wanted}", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if number:
            return server, f":{number}"
        server.wait()  # that number was taken
    fail("Xvfb did not start")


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


def prepare_like_a_window_manager(conn):
    """JUCE looks up WM_PROTOCOLS, WM_DELETE_WINDOW and the _NET_WM names only
    if they exist when it starts, as they do on any desktop, where the window
    manager made them. A bare Xvfb has none yet, so make them first."""
    for name in ("WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE",
                 "_NET_WM_PING", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                 "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                 "_NET_WM_ICON", "_NET_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW", "_MOTIF_WM_HINTS", "UTF8_STRING"):
        conn.intern_atom(name)
    conn.sync()


def windows_titled(conn, title):
    """The program's top-level windows with that title that take
    WM_DELETE_WINDOW. (The web view's GTK plug carries the program's name
    too, but it sits inside the program's window, not on the root.)"""
    found = []
    net_wm_name = conn.intern_atom("_NET_WM_NAME")
    utf8 = conn.intern_atom("UTF8_STRING")
    protocols = conn.intern_atom("WM_PROTOCOLS")
    delete = conn.intern_atom("WM_DELETE_WINDOW")
    for window in conn.screen().root.query_tree().children:
        try:
            name = window.get_full_property(net_wm_name, utf8) or window.get_full_property(
                Xatom.WM_NAME, X.AnyPropertyType)
            if name is None or name.value not in (title, title.encode()):
                continue
            taken = window.get_full_property(protocols, Xatom.ATOM)
            if taken is None or delete not in taken.value:
                continue
            if window.get_attributes().map_state == X.IsViewable:
                found.append(window)
        except Exception:  # a window that went away while we looked
            continue
    return found


def wait_for(condition, timeout, interval=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return condition()


def memory_kib(pid, field, source="status"):
    try:
        with open(f"/proc/{pid}/{source}") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def resident_kib(pid):
    return memory_kib(pid, "VmRSS")


def proportional_kib(pid):
    """Resident memory with shared pages split among the processes sharing them."""
    return memory_kib(pid, "Pss", "smaps_rollup")


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            continue
    result, pending = [], [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            result.append(child)
            pending.append(child)
    return result


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


def close_like_a_window_manager(conn, window):
    protocols = conn.intern_atom("WM_PROTOCOLS")
    delete = conn.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    conn.flush()


def settings_values(path):
    values = {}
    for value in ElementTree.parse(path).getroot().iter("VALUE"):
        values[value.get("name")] = value
    return values


def start_first_instance(program, env, conn, deadline):
    """Starts the program; while another Tavro holds the machine's
    single-instance lock, a new start hands over and exits, so try again."""
    while True:
        instance = Program(program, env)
        window = wait_for(lambda: instance.process.poll() is not None or windows_titled(conn, TITLE),
                          max(1.0, deadline - time.monotonic()))
        if isinstance(window, list) and window:
            return instance, window[0]
        if instance.process.poll() == 0 and time.monotonic() < deadline:
            print("smoke: another Tavro is running on this machine; waiting for it", flush=True)
            time.sleep(3)
            continue
        fail(f"no window titled {TITLE!r} (exit code {instance.process.poll()})\n{instance.output()}")


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    program, output_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failing_inflate = os.path.abspath(sys.argv[3])
    os.makedirs(output_dir, exist_ok=True)

    home = tempfile.mkdtemp(prefix="tavro-smoke-home-")
    server, display_name = start_xvfb()
    first = None
    try:
        env = {
            "HOME": home,
            "DISPLAY": display_name,
            "PATH": "/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            # No JACK server answers to this name, so the program finds no
            # audio device even where a JACK server runs.
            "JACK_DEFAULT_SERVER": f"tavro-smoke-{os.getpid()}",
        }
        conn = xdisplay.Display(display_name)
        prepare_like_a_window_manager(conn)

        first, window = start_first_instance(program, env, conn, time.monotonic() + 240)
        if not wait_for(lambda: first.note_time is not None, 60):
            fail(f"the page wrote no note on standard error\n{first.output()}")
        seconds_to_note = first.note_time - first.started
        print(f"smoke: the page's note: {first.notes()[0]}", flush=True)
        print(f"smoke: time from start to the page's first note: {seconds_to_note:.2f} s", flush=True)

        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (1152, 720):
            fail(f"the window is {geometry.width} x {geometry.height}, not the editor's 1152 x 720")
        if "1152x720" not in first.notes()[0]:
            fail(f"the page saw another size: {first.notes()[0]}")

        time.sleep(1.0)  # let the page paint before the screenshot
        pid = first.process.pid
        print(f"smoke: memory of the program: resident {resident_kib(pid) / 1024:.1f} MiB, "
              f"proportional {proportional_kib(pid) / 1024:.1f} MiB", flush=True)
        web_rss = web_pss = 0
        for child in descendants(pid):
            rss, pss = resident_kib(child), proportional_kib(child)
            web_rss, web_pss = web_rss + rss, web_pss + pss
            name = command_line(child).split(" ")[0].rsplit("/", 1)[-1]
            role = "web view helper" if "--juce-gtkwebkitfork-child" in command_line(child) else name
            print(f"smoke: memory of {role}: resident {rss / 1024:.1f} MiB, proportional {pss / 1024:.1f} MiB",
                  flush=True)
        print(f"smoke: memory of the web view's processes together: resident {web_rss / 1024:.1f} MiB, "
              f"proportional {web_pss / 1024:.1f} MiB", flush=True)

        screenshot = os.path.join(output_dir, "smoke-window.png")
        subprocess.run(["import", "-display", display_name, "-window", hex(window.id), screenshot], check=True)
        print(f"smoke: screenshot {screenshot}", flush=True)

        # A second start hands its command line to the running instance and exits.
        second = Program(program, env)
        try:
            second.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            second.process.kill()
            fail("a second start did not hand over to the running instance")
        if len(windows_titled(conn, TITLE)) != 1:
            fail("a second start left more than one window")
        if first.process.poll() is not None:
            fail("the running instance stopped when a second one started")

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
        ui_settings = settings_values(os.path.join(config, "Marrow Works", "Tavro", "UI.settings"))
        ui = json.loads(ui_settings["ui"].get("val"))
        if (ui.get("winW"), ui.get("winH")) != (1152, 720):
            fail(f"UI.settings holds the editor size {ui.get('winW')} x {ui.get('winH')}, not 1152 x 720")
        print(f"smoke: settings written: window at ({app_settings['windowX'].get('val')}, "
              f"{app_settings['windowY'].get('val')}), editor {ui['winW']} x {ui['winH']}", flush=True)

        ui["startLast"] = False
        ui_path = os.path.join(config, "Marrow Works", "Tavro", "UI.settings")
        tree = ElementTree.parse(ui_path)
        for value in tree.getroot().iter("VALUE"):
            if value.get("name") == "ui":
                value.set("val", json.dumps(ui, separators=(",", ":")))
        tree.write(ui_path)

        first, window = start_first_instance(program, env, conn, time.monotonic() + 240)
        if not wait_for(lambda: first.note_time is not None, 60):
            fail(f"the page wrote no note on the second run\n{first.output()}")
        first.process.terminate()
        try:
            code = first.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail(f"the program did not quit on SIGTERM\n{first.output()}")
        if code != 0:
            fail(f"the program exited with {code} on SIGTERM\n{first.output()}")
        app_settings = settings_values(os.path.join(config, "Tavro.settings"))
        if "filterState" in app_settings:
            fail("with startLast off the last state is still in Tavro.settings")
        for key in ("windowX", "windowY", "audioSetup"):
            if key not in app_settings:
                fail(f"Tavro.settings lost {key!r} on the second run")
        print("smoke: SIGTERM ran the quit-time save; startLast off dropped the last state", flush=True)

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


if __name__ == "__main__":
    main()
