#!/usr/bin/env python3
"""Tavro.lv2 in Debian's LV2 hosts.

lv2ls and lv2info (lilv-utils) must see the plug-in with its ports (every
parameter an input control port); jalv must run it as a client of a JACK
dummy server of the test's own, where a
looping MIDI sequence (jack_midiseq) plays it and jack_rec records what it
gives back. The recording must hold a hit in every quarter second.

Usage: lv2_hosts.py LV2-FOLDER OUTPUT-FOLDER
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import wave
import array

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import jack_pool  # noqa: E402

URI = "https://marrowworks.com/plugins/tavro"
RATE = 48000


def fail(message):
    print("lv2-hosts: " + message, file=sys.stderr)
    sys.exit(1)


def run(command, env, timeout=60):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stdout


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def check_lilv(env, folder):
    listed = run(["lv2ls"], env).split()
    if URI not in listed:
        fail(f"lv2ls does not list {URI}: {listed}")
    info = run(["lv2info", URI], env)
    print(info[:1500])
    if not re.search(r"^\s*Name:\s+Tavro\s*$", info, re.M):
        fail("lv2info shows no name Tavro")
    ports = re.split(r"\n\s*Port \d+:\n", info)[1:]
    audio_out = [p for p in ports if "lv2core#AudioPort" in p and "lv2core#OutputPort" in p]
    audio_in = [p for p in ports if "lv2core#AudioPort" in p and "lv2core#InputPort" in p]
    atom_in = [p for p in ports if "atom#AtomPort" in p and "lv2core#InputPort" in p]
    atom_out = [p for p in ports if "atom#AtomPort" in p and "lv2core#OutputPort" in p]
    if len(audio_out) != 24:
        fail(f"expected 24 audio outputs (main bus and eleven instrument buses), found {len(audio_out)}")
    if audio_in:
        fail("an instrument without audio inputs shows inputs")
    if len(atom_in) != 1 or len(atom_out) != 1:
        fail("lv2info shows no event input or no event output")
    # Every parameter is an input control port, which hosts show, automate
    # and save; none is left as an LV2 property (Ardour 7 never shows a
    # property's value that a plug-in sends).
    controls = [p for p in ports if "lv2core#ControlPort" in p and "lv2core#InputPort" in p and "Designation:" not in p]
    if len(controls) < 124:
        fail(f"expected the 124 parameters as input control ports, found {len(controls)}")
    note_map = [p for p in controls if re.search(r"^\s*Symbol:\s+note_map\s*$", p, re.M)]
    if len(note_map) != 1 or not re.search(r"^\s*Default:\s+1\.0+\s*$", note_map[0], re.M):
        fail("the note map's control port does not start on General MIDI")
    # What lilv does not print: the class, MIDI on both event ports, and the
    # instrument buses' ports marked optional.
    with open(os.path.join(folder, "Tavro.lv2", "dsp.ttl")) as ttl:
        data = ttl.read()
    if "a lv2:InstrumentPlugin" not in data:
        fail("the plug-in is not an lv2:InstrumentPlugin")
    if data.count("midi:MidiEvent") < 2:
        fail("the event ports do not both carry MIDI")
    if data.count("lv2:connectionOptional") < 22:
        fail("the instrument buses' ports are not optional")
    if "patch:writable" in data or "a lv2:Parameter" in data:
        fail("parameters are still described as LV2 properties")


def parameter_ports(folder):
    """The plug-in's parameters as lv2info reads the bundle in `folder`:
    every input control port without a designation (index, symbol, name,
    range, default)."""
    info = subprocess.run(["lv2info", URI], env={"PATH": "/usr/bin:/bin", "LV2_PATH": folder},
                          capture_output=True, text=True, check=True).stdout
    blocks = re.split(r"\n\s*Port (\d+):\n", info)[1:]
    ports = []
    for index, block in zip(blocks[::2], blocks[1::2]):
        if "lv2core#ControlPort" not in block or "lv2core#InputPort" not in block or "Designation:" in block:
            continue
        field = {name: re.search(rf"^\s*{name}:\s+(.*)$", block, re.M) for name in
                 ("Symbol", "Name", "Minimum", "Maximum", "Default")}
        if any(match is None for match in field.values()):
            fail("a control port without symbol, name or range:\n" + block)
        ports.append({"index": int(index), "symbol": field["Symbol"].group(1).strip(),
                      "name": field["Name"].group(1).strip(), "minimum": float(field["Minimum"].group(1)),
                      "maximum": float(field["Maximum"].group(1)), "default": float(field["Default"].group(1))})
    return ports


def start_jack(env, log):
    """A JACK dummy server under a pool name; env then names it for JACK clients."""
    env["JACK_NO_AUDIO_RESERVATION"] = "1"

    def answers(name):
        result = subprocess.run(["jack_lsp"], env=dict(env, JACK_DEFAULT_SERVER=name), capture_output=True, text=True)
        return result.returncode == 0 and "system:playback_1" in result.stdout

    try:
        server = jack_pool.PooledJack(["--no-realtime", "--sync", "--timeout", "10000",
                                       "-d", "dummy", "-r", str(RATE), "-p", "256", "-C", "0", "-P", "2"],
                                      env, log, answers, timeout=15)
    except RuntimeError as error:
        fail(f"the JACK dummy server did not start: {error}")
    env["JACK_DEFAULT_SERVER"] = server.name
    return server


def ports_of(env, client):
    result = subprocess.run(["jack_lsp", "-t"], env=env, capture_output=True, text=True)
    ports = {}
    current = None
    for line in result.stdout.splitlines():
        if not line.startswith((" ", "\t")):
            current = line.strip()
        elif current is not None and current.startswith(client + ":"):
            ports[current] = line.strip()
    return ports


def read_wav(path):
    with wave.open(path, "rb") as w:
        channels, width, frames = w.getnchannels(), w.getsampwidth(), w.getnframes()
        data = w.readframes(frames)
    if width == 2:
        samples = array.array("h", data)
        scale = 32768.0
    elif width == 4:
        samples = array.array("i", data)
        scale = 2147483648.0
    else:
        fail(f"unexpected sample width {width}")
    left = [samples[i] / scale for i in range(0, len(samples), channels)]
    return left


def check_jalv(env, output):
    log = open(os.path.join(output, "lv2-hosts-jackd.log"), "w")
    server = start_jack(env, log)
    processes = []
    try:
        jalv = subprocess.Popen(["jalv", "-x", "-n", "tavro-jalv", URI], env=env, stdin=subprocess.PIPE,
                                stdout=log, stderr=subprocess.STDOUT)
        processes.append(jalv)
        ports = wait_for(lambda: (lambda p: p if len(p) >= 26 else None)(ports_of(env, "tavro-jalv")), 30,
                         "jalv's ports")
        midi_inputs = [p for p, kind in ports.items() if "midi" in kind and ("in" in p.split(":")[1].lower())]
        audio = sorted((p for p, kind in ports.items() if "audio" in kind),
                       key=lambda p: [int(n) if n.isdigit() else n for n in re.split(r"(\d+)", p)])
        print("jalv ports:", ports)
        if len(midi_inputs) != 1 or len(audio) != 24:
            fail(f"jalv shows {len(midi_inputs)} MIDI inputs and {len(audio)} audio ports")

        # Bass drum and snare drum in turn, a quarter second apart, looping.
        sequence = subprocess.Popen(["jack_midiseq", "tavro-seq", str(RATE // 2), "0", "36", "2000",
                                     str(RATE // 4), "38", "2000"], env=env, stdout=log, stderr=subprocess.STDOUT)
        processes.append(sequence)
        wait_for(lambda: ports_of(env, "tavro-seq"), 10, "the MIDI sequence's port")
        run(["jack_connect", "tavro-seq:out", midi_inputs[0]], env)

        recording = os.path.join(output, "lv2-hosts-jalv.wav")
        run(["jack_rec", "-f", recording, "-d", "2", "-b", "16", audio[0], audio[1]], env, timeout=60)
        left = read_wav(recording)
        if len(left) < RATE:
            fail(f"the recording holds {len(left)} frames")
        window = RATE // 4
        loud = [max(abs(s) for s in left[i:i + window]) > 0.05 for i in range(0, len(left) - window + 1, window)]
        print("quarter seconds with a hit:", loud)
        if sum(loud) < len(loud) - 1:
            fail(f"only {sum(loud)} of {len(loud)} quarter seconds hold a hit")
        if jalv.poll() is not None:
            fail(f"jalv ended with {jalv.returncode}")
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        server.close()
        log.close()


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    folder, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(output, exist_ok=True)
    for tool in ("lv2ls", "lv2info", "jalv", "jackd", "jack_midiseq", "jack_rec", "jack_connect", "jack_lsp"):
        if shutil.which(tool) is None:
            fail(f"{tool} is missing (tools/setup.sh installs it)")
    home = tempfile.mkdtemp(prefix="tavro-lv2-home-")
    try:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "JACK_DEFAULT_SERVER")}
        env.update({"LV2_PATH": folder, "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")})
        check_lilv(env, folder)
        check_jalv(env, output)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("lv2-hosts: ok")


if __name__ == "__main__":
    main()
