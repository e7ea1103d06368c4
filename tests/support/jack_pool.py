"""JACK dummy servers for the Python tests under names from one small pool.

jackd2 keeps a table of eight servers for the whole machine and frees the
entry of a server that died without stopping only when a server of the same
name starts again. Names of a run's own (a process id in them) would leave
entries behind that nothing ever frees, until no JACK server starts at all.
So every test server takes the first of NAMES that is free: a lock file per
name, held by the test and inherited by jackd, says the name is in use, and
a name whose jackd still answers to another (a server left running) is
passed over. A server is stopped with SIGTERM, SIGKILL only after a time-out;
the kernel ends it when the test dies.

The C++ tests take names by the same rule (tests/jack/JackTestServer.cpp).
"""

import fcntl
import os
import subprocess
import time

from desktop import die_with_parent

NAMES = tuple(f"tavro-jack-{n}" for n in range(8))


def lock_path(name):
    return f"/dev/shm/{name}.lock"


def _hold(name):
    """A descriptor holding the name's lock, or None while another holds it."""
    fd = os.open(lock_path(name), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o666)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(fd)
        return None
    return fd


def remove_semaphores(name):
    """The semaphores of clients still open when an earlier server under the
    name ended; a new server would open them again with their old counts."""
    marker = f"_{name}_"
    for file in os.listdir("/dev/shm"):
        if file.startswith("jack_sem.") and marker in file:
            try:
                os.remove(os.path.join("/dev/shm", file))
            except FileNotFoundError:
                pass


class PooledJack:
    """jackd started with `options` (everything after the name: server
    options, then -d and the driver's) under the first free pool name, ready
    once answers(name) is true. `log` is an open file for jackd's output.
    stop() ends jackd and keeps the name for restart(); close() gives it up."""

    def __init__(self, options, env, log, answers, timeout=20):
        self._options, self._env, self._log, self._answers, self._timeout = options, env, log, answers, timeout
        self.process = None
        failures = []
        for name in NAMES:
            lock = _hold(name)
            if lock is None:
                continue
            self.name, self._lock = name, lock
            if self._launch():
                return
            if self.process.poll() is None:  # running, but it never answered
                self.close()
                raise RuntimeError(f"jackd under {name} did not answer within {timeout} s")
            # In use by a server left running, or jackd cannot start at all.
            failures.append(f"{name}: jackd ended with {self.process.returncode}")
            os.close(lock)
            self._lock = None
        raise RuntimeError("no JACK server could start under a pool name ("
                           + "; ".join(failures or ["all are held"]) + ")")

    def _launch(self):
        remove_semaphores(self.name)
        self.process = subprocess.Popen(["jackd", "--name", self.name, *self._options],
                                        env=dict(self._env, JACK_DEFAULT_SERVER=self.name), stdout=self._log,
                                        stderr=subprocess.STDOUT, pass_fds=(self._lock,), preexec_fn=die_with_parent)
        end = time.monotonic() + self._timeout
        while self.process.poll() is None and time.monotonic() < end:
            if self._answers(self.name):
                return True
            time.sleep(0.1)
        return False

    def stop(self, timeout=20):
        if self.process is None or self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        remove_semaphores(self.name)

    def restart(self):
        """Starts jackd again under the same name; true once it answers."""
        self.stop()
        return self._launch()

    def close(self):
        if self._lock is None:
            return
        self.stop()
        remove_semaphores(self.name)
        os.close(self._lock)
        self._lock = None
