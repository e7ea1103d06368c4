#!/usr/bin/python3
"""What Tavro costs the machine while it plays and while it sits idle: the
processor time and the resident memory of the program and of each of its
web view processes (the web view helper, WebKitNetworkProcess,
WebKitWebProcess), printed as a table.

Starts the real program as the end-to-end tests do (tests/e2e/rig.py: a
private Xvfb, a JACK dummy server of its own at 48000 Hz, an empty home
folder), clicks a busy pattern into the grid with the mouse (every step of
all eleven lanes, so that every playhead and every hit light moves at each
step), checks that it sounds, and plays it at 120 BPM with the page shown.
After a warm-up it reads each process's processor time (user + system, from
/proc/<pid>/stat) over the measuring window, then its resident memory
(VmRSS, and Pss, which splits shared pages among the processes sharing
them). Then it stops the transport, lets the page settle and measures the
same window idle. The X server's and the JACK server's time are printed
below the table, outside the totals: they serve the program but are not
its processes.

With several programs (Tavro builds to compare) each is measured in turn,
on servers of its own, `--rounds` times alternately, and the table gives
each figure's median over the rounds, program beside program: figures taken
minutes apart on a shared machine differ more than two builds do.

This is a report: it fails only when the program does not start, show its
page or sound, never on a figure (a loaded machine stretches every one).

usage: playing_cost.py [--seconds S] [--warm-up S] [--settle S] [--rounds N]
                       [--period FRAMES] [--threads] [--output DIR] [program ...]
       (program defaults to build/Tavro_artefacts/Release/Standalone/Tavro)
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import rig  # noqa: E402
import desktop  # noqa: E402  (found through rig's path)

PROCESSES = ("Tavro", "web view helper", "WebKitNetworkProcess", "WebKitWebProcess")
TEMPO = 120


def say(text):
    print(f"playing_cost: {text}", flush=True)


def role(pid, program_pid):
    if pid == program_pid:
        return "Tavro"
    return desktop.process_name(pid)


def processes_of(program_pid):
    """The program and the processes below it, by role (a second process of a
    role, should one appear, gets its process id after the name)."""
    found = {"Tavro": program_pid}
    for pid in desktop.descendants(program_pid):
        name = role(pid, program_pid)
        found[name if name not in found else f"{name} {pid}"] = pid
    return found


def outside_processes(session):
    """The servers the program uses: the X server and the JACK server."""
    return {"Xvfb": session.xvfb.pid, "jackd": session.jack.process.pid}


def thread_seconds(pid):
    """Processor time of each thread of a process, by (thread id, name)."""
    threads = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return threads
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as stat:
                text = stat.read()
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text.rsplit(")", 1)[1].split()
            threads[(int(tid), name)] = (int(fields[11]) + int(fields[12])) / desktop.TICKS
        except (OSError, ValueError, IndexError):
            continue
    return threads


def measure_window(pids, seconds, thread_pid=None):
    """Each process's processor time over the window as a share of one core
    (percent); with thread_pid, also that process's threads'."""
    before = {name: desktop.cpu_seconds(pid) for name, pid in pids.items()}
    threads_before = thread_seconds(thread_pid) if thread_pid else {}
    started = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - started
    after = {name: desktop.cpu_seconds(pid) for name, pid in pids.items()}
    threads_after = thread_seconds(thread_pid) if thread_pid else {}
    shares = {name: 100.0 * (after[name] - before[name]) / elapsed
              for name in pids if before[name] is not None and after[name] is not None}
    threads = {key: 100.0 * (threads_after[key] - threads_before[key]) / elapsed
               for key in threads_after if key in threads_before}
    return shares, threads


def memory_mib(pids):
    return ({name: desktop.memory_kib(pid) / 1024 for name, pid in pids.items()},
            {name: desktop.proportional_kib(pid) / 1024 for name, pid in pids.items()})


def paint_busy_pattern(session):
    """Every step of every lane, clicked one by one (a drag paints too, but a
    busy page may miss a cell it passes)."""
    window = str(session.window.id)
    for lane in range(11):
        clicks = []
        for step in range(16):
            x, y = rig.cell_xy(lane, step)
            clicks += ["mousemove", "--window", window, str(round(x)), str(round(y)), "click", "1", "sleep", "0.03"]
        session.xdotool(*clicks)


def run_once(program, output_dir, options, tag):
    """One program on servers of its own: the figures playing and idle."""
    session = meter = None
    try:
        session = rig.Session(program, output_dir, tag, period=options.period)
        meter = rig.Meter(session.jack.name)
        paint_busy_pattern(session)
        meter.take_peak()
        session.click(*rig.PLAY_XY)
        if not rig.wait_for(lambda: meter.take_peak() > 0.01, 10, 0.5):
            raise rig.Failure("the busy pattern does not sound after pressing play")
        session.screenshot("playing")
        # The meter's own JACK client is gone before anything is measured.
        meter.close()
        meter = None

        pids = processes_of(session.program.process.pid)
        outside = outside_processes(session)
        thread_pid = session.program.process.pid if options.threads else None
        time.sleep(options.warm_up)
        playing, playing_threads = measure_window({**pids, **outside}, options.seconds, thread_pid)
        rss, pss = memory_mib(pids)

        session.click(*rig.PLAY_XY)
        time.sleep(options.settle)
        session.screenshot("stopped")
        idle, idle_threads = measure_window({**pids, **outside}, options.seconds, thread_pid)
        idle_rss, _ = memory_mib(pids)
        if not session.alive():
            raise rig.Failure(f"Tavro ended (exit {session.program.process.poll()})")
        return {"playing": playing, "idle": idle, "rss": rss, "pss": pss, "idle_rss": idle_rss,
                "playing_threads": playing_threads, "idle_threads": idle_threads, "outside": list(outside)}
    finally:
        if meter is not None:
            meter.close()
        if session is not None:
            session.close()


def median_of(runs, key, name):
    values = [run[key][name] for run in runs if name in run[key]]
    return statistics.median(values) if values else None


def table(programs, results, options):
    """One row per process and figure, one column per program."""
    labels = [f"[{i + 1}]" for i in range(len(programs))]
    for label, program in zip(labels, programs):
        say(f"{label} {program}")
    rounds = f", median of {options.rounds} rounds" if options.rounds > 1 else ""
    say(f"busy 11-lane pattern at {TEMPO} BPM, page shown under Xvfb, JACK dummy server "
        f"(48000 Hz, periods of {options.period}); {options.seconds:g} s after {options.warm_up:g} s "
        f"of warm-up{rounds}")
    width = 11
    head = f"{'':<34}" + "".join(f"{label:>{width}}" for label in labels)
    for key, title, unit in (("playing", "processor, playing", "%"), ("idle", "processor, idle", "%"),
                             ("rss", "resident (RSS), playing", "MiB"), ("pss", "proportional (PSS), playing", "MiB"),
                             ("idle_rss", "resident (RSS), idle", "MiB")):
        say("")
        say(f"{title} ({unit}{' of one core' if unit == '%' else ''})")
        say(head)
        names = [n for n in PROCESSES if any(n in r[key] for runs in results for r in runs)]
        names += sorted({n for runs in results for r in runs for n in r[key]
                         if n not in PROCESSES and n not in r["outside"]})
        digits = 2 if unit == "%" else 1
        totals = [0.0] * len(programs)
        for name in names:
            cells = []
            for i, runs in enumerate(results):
                value = median_of(runs, key, name)
                if value is not None:
                    totals[i] += value
                cells.append(f"{value:{width}.{digits}f}" if value is not None else f"{'-':>{width}}")
            say(f"  {name:<32}" + "".join(cells))
        # Each round's total, then their median: not the sum of the medians.
        cells = []
        for runs in results:
            sums = [sum(v for n, v in r[key].items() if n not in r["outside"]) for r in runs]
            cells.append(f"{statistics.median(sums):{width}.{digits}f}")
        say(f"  {'all of Tavro':<32}" + "".join(cells))
        if unit == "%":
            for name in ("Xvfb", "jackd"):
                cells = [median_of(runs, key, name) for runs in results]
                say(f"  {'(' + name + ', not counted)':<32}"
                    + "".join(f"{v:{width}.{digits}f}" if v is not None else f"{'-':>{width}}" for v in cells))
    if options.threads:
        for key, title in (("playing_threads", "playing"), ("idle_threads", "idle")):
            for label, runs in zip(labels, results):
                say("")
                say(f"{label} Tavro's threads, {title} (% of one core, first round)")
                busy = sorted(runs[0][key].items(), key=lambda item: -item[1])
                for (tid, name), share in busy:
                    if share >= 0.05:
                        say(f"  {name:<24} tid {tid:<8} {share:6.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="*",
                        default=[os.path.join(ROOT, "build", "Tavro_artefacts", "Release", "Standalone", "Tavro")])
    parser.add_argument("--seconds", type=float, default=20.0, help="length of each measuring window")
    parser.add_argument("--warm-up", type=float, default=10.0, help="playing before the window starts")
    parser.add_argument("--settle", type=float, default=5.0, help="after stopping, before the idle window starts")
    parser.add_argument("--rounds", type=int, default=1, help="measurements of each program, taken in turn")
    parser.add_argument("--period", type=int, default=rig.PERIOD, help="JACK period in frames")
    parser.add_argument("--threads", action="store_true", help="also each thread of Tavro's own process")
    parser.add_argument("--output", default=None, help="folder for the logs and screenshots (default: a new one)")
    options = parser.parse_args()
    programs = [os.path.abspath(p) for p in options.programs]
    for program in programs:
        if not os.access(program, os.X_OK):
            parser.error(f"no program at {program}")
    output_dir = os.path.abspath(options.output or tempfile.mkdtemp(prefix="tavro-playing-cost-"))
    os.makedirs(output_dir, exist_ok=True)

    results = [[] for _ in programs]
    try:
        for round_index in range(options.rounds):
            for i, program in enumerate(programs):
                tag = f"cost{i + 1}r{round_index + 1}"
                say(f"round {round_index + 1}: [{i + 1}] {program}")
                results[i].append(run_once(program, output_dir, options, tag))
    except rig.Failure as failure:
        say(f"FAIL: {failure}")
        return 1
    table(programs, results, options)
    say("")
    say(f"screenshots and logs: {output_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
