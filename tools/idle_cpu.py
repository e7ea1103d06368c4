#!/usr/bin/python3
"""Measures the processor time Tavro and its web view's processes use while
the program sits idle with its page shown.

Starts the program under a private Xvfb with a fresh home folder, a private
runtime folder and no audio device, waits for the page's note, lets it settle,
then reads the processor time (user + system, from /proc/<pid>/stat) of the
program and of every process below it over the measuring window and prints
each as a share of one core, and for each thread of the program how often
it woke up (context switches per second, from /proc/<pid>/task/<tid>/status).
The program is ended with SIGTERM afterwards.

With --orphan it then kills the program with SIGKILL, as a crash would, and
reports for the same window whether the processes it left behind are still
there and how much processor time they use.

usage: idle_cpu.py [--seconds N] [--settle N] [--orphan] [program]
       (program defaults to build/Tavro_artefacts/Release/Standalone/Tavro)
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "smoke"))
import smoke  # noqa: E402  (the smoke test's program start)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import desktop  # noqa: E402  (Xvfb and the processes below the program)

from Xlib import display as xdisplay  # noqa: E402

from desktop import cpu_seconds  # noqa: E402


def role_of(pid, program_pid):
    if pid == program_pid:
        return "Tavro"
    name = desktop.process_name(pid)
    return name if name != "?" else str(pid)


def thread_switches(pid):
    """Each thread's name and its context switches so far (voluntary and not:
    every time it woke up and ran), by thread id."""
    threads = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return threads
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                name = comm.read().strip()
            switches = 0
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        switches += int(line.split()[1])
            threads[int(tid)] = (name, switches)
        except (OSError, ValueError):
            continue
    return threads


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=10.0, help="length of the measuring window")
    parser.add_argument("--settle", type=float, default=3.0, help="wait after the page's note before measuring")
    parser.add_argument("--orphan", action="store_true", help="then kill the program and measure what it left")
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    parser.add_argument("program", nargs="?",
                        default=os.path.join(root, "build", "Tavro_artefacts", "Release", "Standalone", "Tavro"))
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="tavro-idle-home-")
    runtime = tempfile.mkdtemp(prefix="tavro-idle-run-")
    started = desktop.start_xvfb()
    if started is None:
        smoke.fail("Xvfb did not start")
    server, display_name = started
    program = None
    try:
        env = desktop.program_environment(home, runtime, display_name, f"tavro-idle-{os.getpid()}")
        conn = xdisplay.Display(display_name)
        desktop.prepare_like_a_window_manager(conn)
        program, _ = smoke.start_first_instance(os.path.abspath(args.program), env, conn, time.monotonic() + 240)
        if not desktop.wait_for(lambda: program.note_time is not None, 60):
            smoke.fail(f"the page wrote no note\n{program.output()}")
        time.sleep(args.settle)

        pid = program.process.pid
        processes = [pid] + desktop.descendants(pid)
        before = {p: cpu_seconds(p) for p in processes}
        threads_before = thread_switches(pid)
        started = time.monotonic()
        time.sleep(args.seconds)
        elapsed = time.monotonic() - started
        after = {p: cpu_seconds(p) for p in processes}
        threads_after = thread_switches(pid)

        print(f"idle: {args.program}")
        print(f"idle: processor time over {elapsed:.1f} s with the page shown, as a share of one core")
        for p in processes:
            if before[p] is None or after[p] is None:
                continue
            share = 100.0 * (after[p] - before[p]) / elapsed
            print(f"idle: {role_of(p, pid):<24} pid {p:<8} {share:6.2f} %")
        print(f"idle: wake-ups per second of the program's threads over {elapsed:.1f} s")
        for tid, (name, switches) in sorted(threads_after.items()):
            if tid in threads_before:
                rate = (switches - threads_before[tid][1]) / elapsed
                print(f"idle: thread {name:<20} tid {tid:<8} {rate:8.1f} /s")

        if args.orphan:
            roles = {p: role_of(p, pid) for p in processes}
            program.process.kill()
            program.process.wait()
            left = [p for p in processes if p != pid]
            before = {p: cpu_seconds(p) for p in left}
            started = time.monotonic()
            time.sleep(args.seconds)
            elapsed = time.monotonic() - started
            print(f"idle: after SIGKILL of the program, over {elapsed:.1f} s")
            for p in left:
                now = cpu_seconds(p)
                if now is None or before[p] is None:
                    print(f"idle: {roles[p]:<24} pid {p:<8} gone")
                else:
                    share = 100.0 * (now - before[p]) / elapsed
                    print(f"idle: {roles[p]:<24} pid {p:<8} {share:6.2f} % (still running)")
                    os.kill(p, 9)
        return 0
    finally:
        if program is not None and program.process.poll() is None:
            program.process.terminate()
            try:
                program.process.wait(timeout=30)
            except Exception:
                program.process.kill()
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
