#!/usr/bin/env python3
"""Tavro.lv2's editor in a GTK 2, a GTK 3 and a Qt LV2 host, each under a
private Xvfb of its own, side by side: a GTK 2 host of the test's own
(tavro-gtk2-lv2-host: lilv, suil's X11-in-GTK 2 wrapper; Debian's jalv has
no GTK 2 build), and Debian's jalv.gtk3 and jalv.qt5 on a JACK dummy server
of the test's own.

Each host must show the page (the page's note on standard error, then a
screenshot in which the step grid's rows of dark cells are drawn) from a
tavro-webview process, with WebKitGTK never in the host's own process and
GTK 3 never in the GTK 2 host's (it cannot start beside GTK 2), stay alive
while it shows (a
forked web view once made jalv.gtk3 abort on its X connection), and, asked
to quit, end with no web view process left. The GTK 2 host also prints what
the editor writes to the control ports: every parameter's value once, as
the plug-in has it (a new instance's: each port's default), and the new
value of a parameter the page changes (a click on the bass drum's mute).

Usage: editor_hosts.py LV2-FOLDER OUTPUT-FOLDER GTK2-HOST
"""
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np
from Xlib import display as xdisplay

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lv2_hosts  # noqa: E402  (the JACK dummy server, the parameter ports)

URI = lv2_hosts.URI
SCREEN_WIDTH = 1600


class HostFailed(Exception):
    pass


def grid_rows(png):
    """Rows of the screenshot that cross at least 12 dark grey cells of one
    width separated by darker gaps: the step grid (16 steps a page). A blank
    or white editor has none. Other dark controls on the same line (a lane's
    M and S, the pattern strip's slots) have widths of their own and do not
    count, nor do they hide the grid's cells."""
    out = subprocess.run(["convert", png, "-colorspace", "Gray", "-depth", "8", "gray:-"],
                         capture_output=True, check=True).stdout
    pixels = np.frombuffer(out, dtype=np.uint8).reshape(-1, SCREEN_WIDTH)[::4]
    rows = 0
    for line in (pixels >= 24) & (pixels <= 80):
        # Runs of cell-coloured pixels: where the line steps into and out of them.
        edges = np.flatnonzero(np.diff(np.concatenate(([0], line.astype(np.int8), [0]))))
        runs = edges[1::2] - edges[::2]
        runs = runs[runs >= 20]
        if len(runs) >= 12 and np.count_nonzero(np.abs(runs - np.median(runs)) <= 2) >= 12:
            rows += 1
    return rows


def maps_library(pid, name):
    try:
        with open(f"/proc/{pid}/maps") as maps:
            return any(name in line for line in maps)
    except OSError:
        return False


def check_editor_writes(log_text, ports):
    """The editor wrote each parameter's control port once, with the value
    the plug-in holds (a new instance: the port's default)."""
    written = {}
    for index, value in re.findall(r"^port (\d+) (\S+)$", log_text, re.M):
        written.setdefault(int(index), []).append(float(value))
    defaults = {port["index"]: port for port in ports}
    missing = sorted(set(defaults) - set(written))
    if missing:
        raise HostFailed(f"the editor wrote no value to the ports {missing[:8]}")
    wrong = [f"{defaults[i]['symbol']} {values}" for i, values in written.items()
             if i in defaults and values[0] != defaults[i]["default"]]
    if wrong:
        raise HostFailed("the editor wrote other values than the plug-in's: " + "; ".join(wrong[:8]))
    return len(written)


# The bass drum lane's M button in the page's 1152 x 720 layout, which the
# host's window shows at the screen's top left: the lane headers are 176
# wide below the 48-high header and the 56-high toolbar (two rows of
# pattern slots); the button is 24 square, 120 in from the left, in the
# middle of its lane's row, 36.36 high at 104 (see the smoke test's grid).
MUTE_BUTTON = (131, 122)


def check_page_change_reaches_host(env, text, ports):
    """A click on the bass drum's mute button in the page: the editor
    writes the new value (1) to the mute parameter's control port."""
    port = next(p["index"] for p in ports if p["symbol"] == "mute_bd")
    before = len(text().splitlines())
    subprocess.run(["xdotool", "mousemove", str(MUTE_BUTTON[0]), str(MUTE_BUTTON[1]), "click", "1"], env=env,
                   check=True)

    def written():
        return re.search(rf"^port {port} 1$", "\n".join(text().splitlines()[before:]), re.M)

    if not desktop.wait_for(lambda: written() is not None, 10):
        raise HostFailed("the page's mute of the bass drum never reached the host's control port")


def check_host(name, command, env, output, ports, gtk2):
    """Runs one host on its display; returns what it printed about itself."""
    log_path = os.path.join(output, f"editor-{name}.log")
    started = time.monotonic()
    with open(log_path, "w") as log:
        process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   preexec_fn=desktop.die_with_parent)

        def text():
            with open(log_path) as f:
                return f.read()

        try:
            if not desktop.wait_for(lambda: desktop.NOTE_PREFIX + "page up" in text(), 90):
                raise HostFailed(f"showed no page:\n{text()[-2000:]}")
            page_after = time.monotonic() - started
            helpers = [pid for pid in desktop.descendants(process.pid)
                       if any("tavro-webview" in word for word in desktop.command_line(pid))]
            if not helpers:
                raise HostFailed("runs its page in no tavro-webview process")
            if maps_library(process.pid, "libwebkit2gtk"):
                raise HostFailed("has WebKitGTK in its own process")
            if gtk2 and (maps_library(process.pid, "libgtk-3.so") or not maps_library(process.pid, "libgtk-x11-2.0.so")):
                raise HostFailed("does not have GTK 2 loaded without GTK 3")
            shot = os.path.join(output, f"editor-{name}.png")

            def grid_drawn():
                subprocess.run(["import", "-window", "root", shot], env=env, check=True)
                return grid_rows(shot) >= 40

            if not desktop.wait_for(grid_drawn, 30, 0.5):
                raise HostFailed(f"no step grid in {shot}")
            grid_after = time.monotonic() - started
            if gtk2:
                check_page_change_reaches_host(env, text, ports)
            time.sleep(2)
            if process.poll() is not None:
                raise HostFailed(f"ended while showing the page (status {process.returncode}):\n{text()[-2000:]}")
            process.send_signal(signal.SIGINT)
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                raise HostFailed("did not quit")
            if not desktop.wait_for(lambda: not any(os.path.exists(f"/proc/{pid}") and
                                                     any("tavro-webview" in word for word in desktop.command_line(pid))
                                                     for pid in helpers), 10):
                raise HostFailed("left its web view process behind")
            writes = (f", the editor wrote {check_editor_writes(text(), ports)} control ports and the page's mute"
                      if gtk2 else "")
            return (f"{name}: page after {page_after:.1f} s, grid after {grid_after:.1f} s{writes}; quit, "
                    "nothing left")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


def desktop_for(home):
    """A private Xvfb with the atoms a window manager would have made (JUCE
    asks for some of them; GTK 2 ends the process on the error asking for a
    missing one gives)."""
    started = desktop.start_xvfb()
    if started is None:
        raise HostFailed("Xvfb did not start")
    server, name = started
    connection = xdisplay.Display(name)
    desktop.prepare_like_a_window_manager(connection)
    connection.close()
    return server, name


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(1)
    folder, output, gtk2_host = (os.path.abspath(a) for a in sys.argv[1:])
    os.makedirs(output, exist_ok=True)
    ports = lv2_hosts.parameter_ports(folder)
    hosts = [("tavro-gtk2-lv2-host", [gtk2_host, URI], True),
             ("jalv.gtk3", ["jalv.gtk3", URI], False),
             ("jalv.qt5", ["jalv.qt5", URI], False)]

    home = tempfile.mkdtemp(prefix="tavro-editor-hosts-")
    servers = []
    jack = None
    try:
        base = {"PATH": "/usr/bin:/bin", "HOME": home, "LV2_PATH": folder, "XDG_RUNTIME_DIR": home,
                "LANG": "C.UTF-8"}
        jack_log = open(os.path.join(output, "editor-hosts-jackd.log"), "w")
        jack = lv2_hosts.start_jack(base, jack_log)
        runs = []
        for name, command, gtk2 in hosts:
            server, display_name = desktop_for(home)
            servers.append(server)
            host_home = os.path.join(home, name)
            os.makedirs(host_home)
            runs.append((name, command, {**base, "DISPLAY": display_name, "HOME": host_home}, gtk2))
        failures = []
        with concurrent.futures.ThreadPoolExecutor(len(runs)) as pool:
            futures = {pool.submit(check_host, name, command, env, output, ports, gtk2): name
                       for name, command, env, gtk2 in runs}
            for future in concurrent.futures.as_completed(futures):
                try:
                    print("editor-hosts: " + future.result(), flush=True)
                except HostFailed as failure:
                    failures.append(f"{futures[future]} {failure}")
        if failures:
            print("editor-hosts: " + "\neditor-hosts: ".join(failures), file=sys.stderr)
            sys.exit(1)
    finally:
        if jack is not None:
            jack.close()
        for server in servers:
            server.terminate()
            server.wait()
        shutil.rmtree(home, ignore_errors=True)
    print("editor-hosts: ok")


if __name__ == "__main__":
    main()
