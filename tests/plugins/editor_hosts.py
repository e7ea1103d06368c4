#!/usr/bin/env python3
"""Tavro.lv2's editor in Debian's GTK 3 and Qt LV2 hosts (jalv.gtk3,
jalv.qt5) under a private Xvfb, on a JACK dummy server of the test's own.

Each host must show the page (the page's note on standard error, then a
screenshot in which the step grid's rows of dark cells are drawn), stay
alive while it does (a forked web view once made jalv.gtk3 abort on its X
connection), and, asked to quit, end with no web view process left.

Usage: editor_hosts.py LV2-FOLDER OUTPUT-FOLDER
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lv2_hosts  # noqa: E402  (the JACK dummy server)

URI = lv2_hosts.URI
HOSTS = ["jalv.gtk3", "jalv.qt5"]


def fail(message):
    print("editor-hosts: " + message, file=sys.stderr)
    sys.exit(1)


def grid_rows(png):
    """Rows of the screenshot that cross at least 12 dark grey cells of one
    width separated by darker gaps: the step grid (16 steps a page). A blank
    or white editor has none."""
    out = subprocess.run(["convert", png, "-colorspace", "Gray", "-depth", "8", "gray:-"],
                         capture_output=True, check=True).stdout
    width = 1600
    rows = 0
    for y in range(0, len(out) // width, 4):
        line = out[y * width:(y + 1) * width]
        runs, run = [], 0
        for value in line:
            if 24 <= value <= 80:
                run += 1
            else:
                if run >= 20:
                    runs.append(run)
                run = 0
        if len(runs) >= 12 and max(runs) - min(runs) <= 4:
            rows += 1
    return rows


def check_host(host, env, output):
    log_path = os.path.join(output, f"editor-{host}.log")
    with open(log_path, "w") as log:
        process = subprocess.Popen([host, URI], env=env, stdout=log, stderr=subprocess.STDOUT,
                                   preexec_fn=desktop.die_with_parent)

        def page_up():
            with open(log_path) as text:
                return desktop.NOTE_PREFIX + "page up" in text.read()

        try:
            if not desktop.wait_for(page_up, 90):
                fail(f"{host} showed no page:\n" + open(log_path).read()[-2000:])
            helpers = [pid for pid in desktop.descendants(process.pid)
                       if any("tavro-webview" in word for word in desktop.command_line(pid))]
            if not helpers:
                fail(f"{host} runs its page in no tavro-webview process")
            shot = os.path.join(output, f"editor-{host}.png")
            rows = desktop.wait_for(lambda: (subprocess.run(["import", "-window", "root", shot], env=env,
                                                            check=True), grid_rows(shot))[1] >= 40, 30, 1.0)
            if not rows:
                fail(f"{host}: no step grid in {shot}")
            time.sleep(2)
            if process.poll() is not None:
                fail(f"{host} ended while showing the page (status {process.returncode}):\n"
                     + open(log_path).read()[-2000:])
            process.send_signal(signal.SIGINT)
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                fail(f"{host} did not quit")
            if not desktop.wait_for(lambda: not any(os.path.exists(f"/proc/{pid}") and
                                                     any("tavro-webview" in word for word in desktop.command_line(pid))
                                                     for pid in helpers), 10):
                fail(f"{host} left its web view process behind")
            print(f"editor-hosts: {host}: page drawn, quit, nothing left", flush=True)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


def main():
    if len(sys.argv) != 3:
        fail("usage: editor_hosts.py LV2-FOLDER OUTPUT-FOLDER")
    folder, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(output, exist_ok=True)
    started = desktop.start_xvfb()
    if started is None:
        fail("Xvfb did not start")
    server, display = started
    home = tempfile.mkdtemp(prefix="tavro-editor-hosts-")
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LV2_PATH": folder, "DISPLAY": display,
           "XDG_RUNTIME_DIR": home, "LANG": "C.UTF-8"}
    jack_log = open(os.path.join(output, "editor-hosts-jackd.log"), "w")
    jack = lv2_hosts.start_jack(env, jack_log)
    try:
        for host in HOSTS:
            check_host(host, env, output)
    finally:
        jack.terminate()
        jack.wait()
        server.terminate()
        server.wait()
    print("editor-hosts: ok")


if __name__ == "__main__":
    main()
