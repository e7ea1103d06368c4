#!/usr/bin/env python3
"""The Python tests' JACK servers (tests/support/jack_pool.py) against
jackd2's table of eight servers for the whole machine, whose entry for a
server killed the hard way (a crashed test) stays until a server of the same
name starts again: servers killed one after another, more often than the
table has places, must all still start, and a server stopped and started
again keeps its name while another takes a different one.

Usage: jack_pool_check.py OUTPUT_FOLDER
"""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import jack_pool  # noqa: E402

OPTIONS = ["--no-realtime", "--sync", "-d", "dummy", "-r", "48000", "-p", "256", "-C", "0", "-P", "2"]


def fail(message):
    print("jack-pool: " + message, file=sys.stderr)
    sys.exit(1)


def answers(name):
    result = subprocess.run(["jack_lsp"], env=dict(os.environ, JACK_DEFAULT_SERVER=name), capture_output=True,
                            text=True)
    return result.returncode == 0 and "system:playback_1" in result.stdout


def start(log):
    try:
        return jack_pool.PooledJack(OPTIONS, dict(os.environ, JACK_NO_AUDIO_RESERVATION="1"), log, answers)
    except RuntimeError as error:
        fail(str(error))


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    with open(os.path.join(sys.argv[1], f"jack-pool-{os.getpid()}.log"), "w") as log:
        for run in range(12):
            server = start(log)
            os.kill(server.process.pid, signal.SIGKILL)
            server.close()
            print(f"run {run}: {server.name} started and killed", flush=True)

        first, second = start(log), start(log)
        try:
            if first.name == second.name:
                fail(f"two servers at once under {first.name}")
            first.stop()
            third = start(log)
            try:
                if third.name == first.name:
                    fail(f"{first.name} was taken while its server was stopped")
            finally:
                third.close()
            if not first.restart():
                fail(f"{first.name} did not start again")
        finally:
            first.close()
            second.close()
    print("jack-pool: ok")


if __name__ == "__main__":
    main()
