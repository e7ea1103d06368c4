"""What every whole-program test of Tavro needs around the real program: a
private Xvfb, the atoms a window manager would have made, Tavro's top-level
windows, waiting for a condition, and the processes below the program with
their memory.

The tests put this folder on sys.path and import it as `desktop`.
"""

import ctypes
import os
import signal
import subprocess
import time

from Xlib import X, Xatom

NOTE_PREFIX = "Marrow Works panel: "
TITLE = "Tavro"
WEB_VIEW_HELPER_FLAG = "--juce-gtkwebkitfork-child"


def wait_for(condition, timeout, interval=0.1):
    """The condition's first true value within the timeout, or its value at the end."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return condition()


def die_with_parent():
    """Run in a child before exec: the kernel ends it when the test dies."""
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def start_xvfb(log=subprocess.DEVNULL):
    """A private X server on a free display number well away from :0, as
    (process, display name), or None when no number could be had."""
    for attempt in range(20):
        wanted = 200 + (os.getpid() * 7 + attempt * 37) % 700
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", f":{wanted}", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=log, preexec_fn=die_with_parent)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if number:
            return server, f":{number}"
        server.wait()  # that number was taken
    return None


def program_environment(home, runtime, display_name, jack_server, **extra):
    """The whole environment a test gives the program: its own home and
    runtime folders, the test's display, a plain PATH and locale, no
    accessibility bus, and the JACK server it may use (one no server answers
    to keeps it from finding any audio device)."""
    return {
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "DISPLAY": display_name,
        "PATH": "/usr/bin:/bin",
        "LANG": "C.UTF-8",
        "NO_AT_BRIDGE": "1",
        "JACK_DEFAULT_SERVER": jack_server,
        **extra,
    }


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


def windows_titled(conn, title=TITLE, closable_only=True):
    """The mapped top-level windows with that title; with closable_only, only
    those that take WM_DELETE_WINDOW. (The web view's GTK plug carries the
    program's name too, but it sits inside the program's window, not on the
    root, and takes no WM_DELETE_WINDOW; the 1 x 1 window GTK maps off the
    screen once something was dropped on the web view carries both, but is
    override-redirect, as no window of the program is.)"""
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
            if closable_only:
                taken = window.get_full_property(protocols, Xatom.ATOM)
                if taken is None or delete not in taken.value:
                    continue
            attributes = window.get_attributes()
            if attributes.map_state == X.IsViewable and not attributes.override_redirect:
                found.append(window)
        except Exception:  # a window that went away while we looked
            continue
    return found


def top_window(conn, title=TITLE):
    windows = windows_titled(conn, title, closable_only=False)
    return windows[0] if windows else None


def memory_kib(pid, field="VmRSS", source="status"):
    """A field of /proc/<pid>/status (or smaps_rollup) in KiB; 0 once the process is gone."""
    try:
        with open(f"/proc/{pid}/{source}") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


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
            return [word.decode(errors="replace") for word in cmdline.read().split(b"\0") if word]
    except OSError:
        return []


def process_name(pid):
    """"web view helper" for JUCE's web view child, else the program's file name."""
    words = command_line(pid)
    if WEB_VIEW_HELPER_FLAG in words:
        return "web view helper"
    return words[0].rsplit("/", 1)[-1] if words else "?"


TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system time of one process so far, or None once it is gone
    (an exited process nobody has reaped yet counts as gone)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        if fields[0] in ("Z", "X"):
            return None
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError, ValueError):
        return None


def by_process(pid, read, program=TITLE):
    """A reading of the program and of each process below it (the web view
    helper and WebKit's web and network processes), by name."""
    found = {program: read(pid)}
    for child in descendants(pid):
        name = process_name(child)
        key = name if name not in found else f"{name} {child}"
        found[key] = read(child)
    return found


def memory_by_process(pid, program=TITLE):
    """Resident memory in KiB of the program and of each process below it."""
    return by_process(pid, memory_kib, program)
