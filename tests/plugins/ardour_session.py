#!/usr/bin/env python3
"""Tavro.lv2 and Tavro.vst3 in a session of Ardour's (Debian's `ardour` 7),
headless: ardour7-lua on Ardour's Dummy backend (shown by hide-dummy-backend=0
in a private configuration), the VST3 bundle indexed once with Ardour's
ardour-vst3-scanner, the LV2 bundle found through LV2_PATH. For each format:

1. A new session: a MIDI track "Drums" on Tavro playing a region with one note
   of each instrument on its General MIDI note, 2.5 s apart. The host reads
   every parameter's real value (the plug-in's own, as its saved state holds
   it), the note map General MIDI.
2. The saved session's plug-in state gets a pattern in a slot of its bank and
   separate outputs on (a new track has Ardour's two outputs only). Reloaded, the track rendered
   by Ardour (a bounce of the instrument's output, latency compensated)
   holds every note's hit within a frame of its place, in the main mix.
3. Reloaded, the host reads the real values again; the tune of the bass drum
   and the mutes of the snare, closed hat and crash changed through the
   host's controls read back what was set. Saved.
4. Reloaded and rendered: those three hits are gone, the bass drum's pitch
   moved and the other synthesized voices kept theirs (a rendering starts
   where the engine's clock happens to be, so hits may differ by a frame and
   noise differs: pitch is counted in zero crossings); the host reads the
   changed values, and the plug-in's state saved by Ardour still holds the
   pattern, separate outputs and the changed sound. Rendered once more after
   another reload: the same again.

Ardour's sessions and renderings stay in OUTPUT-FOLDER/ardour-<format>/.

Usage: ardour_session.py LV2-FOLDER VST3-BUNDLE OUTPUT-FOLDER
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ardour_files  # noqa: E402
import lv2_hosts  # noqa: E402  (the parameter ports as lilv reads them)

LUA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ardour_session.lua")
ARDOUR_LIBS = "/usr/lib/ardour7"
SCANNER = os.path.join(ARDOUR_LIBS, "ardour-vst3-scanner")
RATE = 48000
SESSION = "drums"
SECONDS = 32
# One note of each instrument on its General MIDI note (what a DAW's drum
# region holds), five beats (2.5 s at 120 BPM) apart: every hit has ended
# before the next begins.
GM_NOTES = {"BD": 36, "SD": 38, "LT": 41, "MT": 43, "HT": 45, "RS": 37, "CP": 39, "CH": 42, "OH": 46, "CY": 49,
            "RD": 51}
BEATS_APART = 5
FRAMES_PER_BEAT = RATE // 2
# What the host changes, by the labels its controls show, in the plug-in's
# own units; the hits these silence or change.
CHANGES = {"BD Tune": 90.0, "Mute Snare Drum": 1.0, "Mute Closed Hat": 1.0, "Mute Crash": 1.0}
SILENCED = {"SD", "CH", "CY"}
CHANGED = {"BD"}
# The synthesized voices without noise, whose pitch zero crossings show.
TONAL = {"BD", "LT", "MT", "HT", "RS"}
# Written into the plug-in's saved state: a pattern (the bass drum on every
# beat of a bar, the snare on two and four) in the bank's second slot (the
# first, empty, is the one playing: a new instance follows the host's
# transport, which rolls while Ardour renders), the tempo and separate
# outputs on; what the state must still hold after Ardour saved and
# reloaded it.
PATTERN_LANES = {0: 0x1111, 1: 0x1010}
KEPT = ['bpm="133.0"', 'separateOutputs="1"', '<PATTERN slot="1"', 'lane0="0000000000001111"',
        'lane1="0000000000001010"']


def with_pattern(xml):
    """The state XML with the pattern above in the bank's second slot."""
    lanes = range(11)
    pattern = ('<PATTERN slot="1" ' + " ".join(f'length{i}="16" rate{i}="3"' for i in lanes) + " "
               + " ".join(f'lane{i}="{PATTERN_LANES.get(i, 0):016x}"' for i in lanes) + " "
               + " ".join(f'accent{i}="{0:016x}"' for i in lanes) + "/>")
    edited = xml.replace('separateOutputs="0"', 'separateOutputs="1"', 1)
    edited = re.sub(r'<SEQUENCER bpm="120.0"([^>]*?)/>', lambda m: f'<SEQUENCER bpm="133.0"{m.group(1)}>{pattern}</SEQUENCER>',
                    edited, count=1)
    if edited.count('separateOutputs="1"') != 1 or "<PATTERN" not in edited:
        fail("the plug-in's state is not as this test knows it: " + xml[:300])
    return edited


def fail(message):
    print("ardour-session: " + message, file=sys.stderr)
    sys.exit(1)


def note_frame(order):
    return (order + 1) * BEATS_APART * FRAMES_PER_BEAT


def lua(env, work, *arguments):
    """One ardour7-lua run of ardour_session.lua; returns its reports."""
    command = ["ardour7-lua", LUA, *arguments]
    log_path = os.path.join(work, "ardour-lua.log")
    result = subprocess.run(command, env=env, cwd=work, capture_output=True, text=True, timeout=240)
    with open(log_path, "a") as log:
        log.write("$ " + " ".join(command) + "\n" + result.stdout + result.stderr)
    reports = [line.split("\t")[1:] for line in result.stdout.splitlines() if line.startswith("tavro\t")]
    if result.returncode != 0 or ["done"] not in reports:
        fail(f"ardour7-lua {arguments[0]} failed ({result.returncode}):\n" + (result.stdout + result.stderr)[-3000:])
    return reports


def host_values(reports):
    return {label: float(value) for kind, label, value in (r for r in reports if r[0] == "param")}


def plain(fmt, port, value):
    """The host's value of a control in the plug-in's own units: LV2 control
    ports carry them, VST3 parameters are normalised."""
    if fmt == "LV2":
        return value
    return port["minimum"] + value * (port["maximum"] - port["minimum"])


def host_value_for(fmt, port, value):
    if fmt == "LV2":
        return value
    return (value - port["minimum"]) / (port["maximum"] - port["minimum"])


def check_host_reads_plugin(fmt, reports, ports, state, when):
    """Every parameter as the host reads it equals the plug-in's own value."""
    values = host_values(reports)
    own = ardour_files.state_parameters(state)
    missing = [p["name"] for p in ports if p["name"] not in values]
    if missing:
        fail(f"{fmt}, {when}: the host shows no control for {missing[:5]}")
    wrong = []
    for port in ports:
        read = plain(fmt, port, values[port["name"]])
        if abs(read - own[port["symbol"]]) > 1e-4 * (port["maximum"] - port["minimum"]):
            wrong.append(f"{port['name']}: host {read}, plug-in {own[port['symbol']]}")
    if wrong:
        fail(f"{fmt}, {when}: {len(wrong)} of {len(ports)} parameters read wrong in the host: " + "; ".join(wrong[:8]))
    print(f"ardour-session: {fmt}, {when}: the host reads all {len(ports)} parameters right", flush=True)


def hits(samples):
    """Each hit: (first frame that is not exactly 0 after silence, its frames)."""
    active = np.nonzero(samples != 0.0)[0]
    found = []
    start = None
    for frame in active:
        if start is None or frame - last > RATE // 4:
            if start is not None:
                found.append((start, samples[start:last + 1]))
            start = frame
        last = frame
    if start is not None:
        found.append((start, samples[start:last + 1]))
    return found


def rendering(env, work, fmt, name):
    """Ardour's rendering of the track: the left channel and both channels'
    larger magnitude; the files move out of the session, as
    bounce-<name>-<file>."""
    reports = lua(env, work, "bounce", os.path.join(work, SESSION), SESSION, str(SECONDS))
    paths = [r[1] for r in reports if r[0] == "bounced"]
    if len(paths) != 2:
        fail(f"{fmt}: the bounce gave {paths}")
    channels = [ardour_files.read_float_wav(path) for path in paths]
    for path in paths:
        os.replace(path, os.path.join(work, f"bounce-{name}-{os.path.basename(path)}"))
    return reports, (channels[0], np.maximum(np.abs(channels[0]), np.abs(channels[1])))


def zero_crossings(frames):
    """Sign changes in a hit's first 200 ms: its pitch, near enough."""
    body = frames[:RATE // 5]
    return int(np.count_nonzero(np.signbit(body[1:]) != np.signbit(body[:-1])))


def check_every_hit_on_its_frame(fmt, left, magnitude, silenced=()):
    """Every note not silenced is a hit within a frame of its frame; returns
    each hit's zero crossings (left channel) by instrument."""
    found = [start for start, _ in hits(magnitude)]
    by_instrument = {}
    for order, instrument in enumerate(GM_NOTES):
        frame = note_frame(order)
        near = [start for start in found if abs(start - frame) <= RATE // 8]
        if instrument in silenced:
            if near:
                fail(f"{fmt}: the muted {instrument} sounds at {near}")
            continue
        if len(near) != 1 or abs(near[0] - frame) > 1:
            fail(f"{fmt}: the {instrument} note at frame {frame} sounds at {near} (hits at {found})")
        by_instrument[instrument] = zero_crossings(left[near[0]:])
    if len(found) != len(by_instrument):
        fail(f"{fmt}: hits at {found}, where notes are {[note_frame(i) for i in range(len(GM_NOTES))]}")
    return by_instrument


def check_pitches(fmt, before, after, changed, when):
    """The changed instruments' pitch moved (by a tenth at least); the
    synthesized ones the host did not touch kept theirs (within a
    twentieth: a hit may start a frame apart)."""
    for instrument in after:
        ratio = after[instrument] / max(before[instrument], 1)
        if instrument in changed and abs(ratio - 1) < 0.1:
            fail(f"{fmt}, {when}: the {instrument} kept its pitch ({before[instrument]} and {after[instrument]} "
                 "zero crossings) though its tune changed")
        if instrument not in changed and instrument in TONAL and abs(ratio - 1) > 0.05:
            fail(f"{fmt}, {when}: the {instrument} changed pitch ({before[instrument]} and {after[instrument]} "
                 "zero crossings) though nothing of it changed")


def run_format(fmt, env, output, ports):
    work = os.path.join(output, f"ardour-{fmt}")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    folder = os.path.join(work, SESSION)
    notes = [f"{GM_NOTES[i]}@{(order + 1) * BEATS_APART}" for order, i in enumerate(GM_NOTES)]

    reports = lua(env, work, "create", fmt, folder, SESSION, str(SECONDS), *notes)
    state = ardour_files.PluginState(folder, SESSION, fmt)
    check_host_reads_plugin(fmt, reports, ports, state.text(), "new instance")
    if host_values(reports)["Note Map"] != host_value_for(fmt, ports_by_name(ports)["Note Map"], 1.0):
        fail(f"{fmt}: a new instance does not start on the General MIDI note map")
    print(f"ardour-session: {fmt}: reported latency {[r[1] for r in reports if r[0] == 'latency']}", flush=True)

    state.edit(with_pattern)
    reports, first = rendering(env, work, fmt, "first")
    check_host_reads_plugin(fmt, reports, ports, state.text(), "after a reload")
    before = check_every_hit_on_its_frame(fmt, *first)
    print(f"ardour-session: {fmt}: all {len(before)} notes sound on their frames in the main mix "
          "(separate outputs on, the track's two outputs)", flush=True)

    by_name = ports_by_name(ports)
    settings = [f"{label}={host_value_for(fmt, by_name[label], value):.9g}" for label, value in CHANGES.items()]
    reports = lua(env, work, "set", folder, SESSION, *settings)
    for kind, label, value in (r for r in reports if r[0] == "set"):
        if abs(plain(fmt, by_name[label], float(value)) - CHANGES[label]) > 1e-4:
            fail(f"{fmt}: {label} set to {CHANGES[label]} through the host reads back {value}")

    reports, second = rendering(env, work, fmt, "changed")
    changed = host_values(reports)
    for label, value in CHANGES.items():
        if abs(plain(fmt, by_name[label], changed[label]) - value) > 1e-4:
            fail(f"{fmt}: after a reload the host reads {label} {changed[label]}, not {value}")
    saved = state.text()
    check_host_reads_plugin(fmt, reports, ports, saved, "changed through the host, after a reload")
    for kept in KEPT:
        if kept not in saved:
            fail(f"{fmt}: the state Ardour saved lost {kept}")
    after = check_every_hit_on_its_frame(fmt, *second, SILENCED)
    check_pitches(fmt, before, after, CHANGED, "after the host's changes")
    print(f"ardour-session: {fmt}: the host's changes read back, reach the plug-in (muted hits gone, the bass "
          "drum retuned) and survive a save and reload with the pattern", flush=True)

    _, third = rendering(env, work, fmt, "reloaded")
    check_pitches(fmt, after, check_every_hit_on_its_frame(fmt, *third, SILENCED), set(), "reloaded again")
    print(f"ardour-session: {fmt}: reloaded again, the same sound", flush=True)


def ports_by_name(ports):
    return {p["name"]: p for p in ports}


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    lv2_folder, vst3_bundle, output = (os.path.abspath(a) for a in sys.argv[1:])
    for tool in ("ardour7-lua", SCANNER):
        if shutil.which(tool) is None:
            fail(f"{tool} is missing (Debian's ardour; tools/setup.sh installs it)")
    os.makedirs(output, exist_ok=True)
    ports = lv2_hosts.parameter_ports(lv2_folder)
    if len({p["name"] for p in ports}) != len(ports):
        fail("two parameters share a name, by which the host's controls are found")

    home = tempfile.mkdtemp(prefix="tavro-ardour-")
    try:
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8", "LV2_PATH": lv2_folder,
               "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
               "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_RUNTIME_DIR": home}
        ardour_files.write_config(env["XDG_CONFIG_HOME"], os.path.dirname(vst3_bundle))
        scan = subprocess.run([SCANNER, "-q", vst3_bundle], env={**env, "LD_LIBRARY_PATH": ARDOUR_LIBS},
                              capture_output=True, text=True, timeout=120)
        if scan.returncode != 0:
            fail(f"ardour-vst3-scanner failed ({scan.returncode}): {scan.stdout}{scan.stderr}")
        for fmt in ("LV2", "VST3"):
            run_format(fmt, env, output, ports)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("ardour-session: ok")


if __name__ == "__main__":
    main()
