#!/usr/bin/python3
"""Measures how the memory of WebKitGTK's web process grows while the page
is used, one kind of action at a time, in the same WebKitGTK the program
embeds.

For each kind asked for it starts, under a private Xvfb, the bridge host
(`tavro-bridge-host --play`: the real page, every native function, the
status push on a processor that plays) and a WebKitGTK view of its own
showing the page, presses play, then performs the kind's action from the
page's script at a steady pace, in rounds. After each round it makes the
page allocate enough short-lived objects to start collections of the
JavaScript heap (unless --no-collect), then reads the resident and anonymous
memory of the view's WebKitWebProcess
(/proc/<pid>/smaps_rollup). It prints one line per round and, per kind, the
growth per round after the first (the first round includes warming up): the
median of the slopes between every two readings.

A kind's action works on the page as a user's would end up doing:
  idle      nothing (the status push only: 60 events a second while playing)
  step      a step cell pressed (pointer down and up: the cell toggles)
  instrument an instrument chip clicked (another instrument's controls show)
  knob      a visible knob dragged up or down by a few pixels
  kit       a factory kit chosen from the kit menu (confirmed when asked)
  repaint   a heading's background colour changed (a repaint, no new style)

  script    the JavaScript given with --script (to take an action apart)

Each reading also gives the web process's processor time, minor page faults,
threads and memory mappings. Like the program's, the view never composites
on the GPU (--accelerated lets it: under Xvfb that is Mesa's software
rasterizer, and the web process then starts about 90 MiB larger and grows
about twice as fast). --tunables gives the view's processes a GLIBC_TUNABLES
to try glibc's allocator settings. With --trim, glibc's allocator in the web
process is asked to hand back what it holds free after each reading
(malloc_trim through gdb) and the memory is read again: the difference is
memory freed but kept, not memory in use. With --memory-limit the view gets a
web context of its own with WebKit's memory-pressure settings (its limit in
MB, checked every --poll seconds). In WebKitGTK the page draws its canvases
itself; with --paint-worker it hands them to its paint worker as it does in
Chromium, to compare the two.

Like the program's web view, the view's JavaScriptCore collects in full each
time (JSC_useGenerationalGC=0); with --generational it keeps its default
collector, whose young collections leave whatever outlived one until a
full collection, which comes rarely: the growth it shows is then mostly
that garbage. With --log-gc the web process logs each JavaScript collection
to standard error (JSC_logGC; "=> E..." young, "=> F..." full): the heap
after each collection tells the JavaScript heap's share of what grows.

usage: page_memory.py [--kinds step,instrument,...] [--rounds N] [--per-round N]
                      [--interval MS] [--host PATH] [--log-gc] [--no-collect]
                      [--script JS] [--tunables T] [--trim] [--memory-limit MB [--poll S]]
                      [--accelerated] [--paint-worker] [--generational]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import desktop  # noqa: E402  (Xvfb and the processes below this one)

ACTIONS = {
    "idle": "0",
    "step": """{const c=[...document.querySelectorAll('.lane .cell[data-step]:not(.fcell)')].filter(e=>e.offsetParent);
const e=c[Math.floor(Math.random()*c.length)]; const r=e.getBoundingClientRect();
const o={bubbles:true,clientX:r.x+5,clientY:r.y+5,pointerId:1,isPrimary:true,button:0,buttons:1};
e.dispatchEvent(new PointerEvent('pointerdown',o)); window.dispatchEvent(new PointerEvent('pointerup',{...o,buttons:0}));}""",
    "instrument": """{const t=[...document.querySelectorAll('.chip[data-lane]')];
t[Math.floor(Math.random()*t.length)].click();}""",
    "knob": """{const c=[...document.querySelectorAll('.ctl[data-param]')].filter(e=>e.offsetParent);
const e=c[Math.floor(Math.random()*c.length)]; const r=e.getBoundingClientRect(); let y=r.y+r.height/2;
const send=(type,at,buttons)=>e.dispatchEvent(new PointerEvent(type,{bubbles:true,clientX:r.x+r.width/2,clientY:at,pointerId:1,isPrimary:true,button:0,buttons}));
send('pointerdown',y,1); for(let i=0;i<6;i++){y+=(Math.random()-0.5)*20; send('pointermove',y,1);} send('pointerup',y,0);}""",
    "kit": """{document.querySelector('.kit').click(); const items=[...document.querySelectorAll('[role=menuitemradio]')];
if(items.length) items[Math.floor(Math.random()*items.length)].click();
setTimeout(()=>{const b=[...document.querySelectorAll('dialog button')].find(x=>x.textContent==='Load'); if(b) b.click();},50);}""",
    "repaint": """{const e=document.querySelector('.inst-title'); window.__repaint=!window.__repaint;
e.style.backgroundColor=window.__repaint?'rgb(40,40,40)':'rgb(41,40,40)';}""",
}

# Short-lived objects, a few hundred MiB of them in all: enough to start full
# collections of the JavaScript heap.
COLLECT = "{let k=0; for(let i=0;i<3000000;i++){const a=[i,i+1,{x:i}]; k+=a.length;} window.__collected=k;}"
COLLECT_BURSTS = 5
COLLECT_SETTLE_MS = 8000


def memory_mib(pid):
    """Resident and anonymous memory of a process in MiB, from smaps_rollup."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            parts = line.split()
            if len(parts) >= 3 and parts[-1] == "kB":
                values[parts[0].rstrip(":")] = int(parts[1])
    return values.get("Rss", 0) / 1024, values.get("Anonymous", 0) / 1024


def growth_per_round(samples):
    """The anonymous memory's growth per round: the median of the slopes
    between every two readings (Theil-Sen), so that one reading taken in the
    middle of a collection, megabytes above the others, does not decide it
    as it does the difference of the first and the last."""
    slopes = sorted((b["anon_mib"] - a["anon_mib"]) / (j - i)
                    for i, a in enumerate(samples) for j, b in enumerate(samples) if j > i)
    middle = len(slopes) // 2
    return slopes[middle] if len(slopes) % 2 else (slopes[middle - 1] + slopes[middle]) / 2


def measure(kind, options):
    """Runs in a process of its own (WebKitGTK's state is per process): the
    view, the host, the rounds. Prints one JSON line per sample."""
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.0")
    from gi.repository import GLib, Gtk, WebKit2

    home = tempfile.mkdtemp(prefix="tavro-page-memory-")
    os.makedirs(os.path.join(home, "kits"))
    host = subprocess.Popen([options.host, "--play", "--kits", os.path.join(home, "kits")],
                            env=dict(os.environ, HOME=home), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True, preexec_fn=desktop.die_with_parent)
    try:
        first = host.stdout.readline().split(None, 1)
        if len(first) != 2 or first[0] != "url":
            raise SystemExit(f"page_memory: the bridge host gave no start URL ({first})")
        # The host reports every native call; keep its pipe drained.
        threading.Thread(target=lambda: [None for _ in host.stdout], daemon=True).start()

        window = Gtk.Window()
        window.set_default_size(1152, 720)
        view_properties = {}
        if options.memory_limit:
            settings = WebKit2.MemoryPressureSettings.new()
            settings.set_memory_limit(options.memory_limit)
            settings.set_poll_interval(options.poll)
            view_properties["web_context"] = WebKit2.WebContext(memory_pressure_settings=settings)
        if options.paint_worker:
            content = WebKit2.UserContentManager()
            content.add_script(WebKit2.UserScript.new(
                "window.__tavroPaintWorker = true", WebKit2.UserContentInjectedFrames.TOP_FRAME,
                WebKit2.UserScriptInjectionTime.START, None, None))
            view_properties["user_content_manager"] = content
        view = WebKit2.WebView(**view_properties)
        # The program's view never composites on the GPU; do the same unless asked.
        policy = (WebKit2.HardwareAccelerationPolicy.ALWAYS if options.accelerated
                  else WebKit2.HardwareAccelerationPolicy.NEVER)
        view.get_settings().set_hardware_acceleration_policy(policy)
        window.add(view)
        window.show_all()
        view.load_uri(first[1].strip())

        state = {"round": 0, "done": 0, "started": None}

        def web_process():
            for pid in desktop.descendants(os.getpid()):
                if desktop.process_name(pid) == "WebKitWebProcess":
                    return pid
            raise SystemExit("page_memory: no WebKitWebProcess below the view")

        def sample():
            pid = web_process()
            rss, anon = memory_mib(pid)
            threads = len(os.listdir(f"/proc/{pid}/task"))
            with open(f"/proc/{pid}/maps") as maps:
                mappings = sum(1 for _ in maps)
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
            reading = {"kind": kind, "round": state["round"], "t": round(time.monotonic() - state["started"]),
                       "rss_mib": round(rss, 1), "anon_mib": round(anon, 1), "cpu_s": cpu,
                       "faults": int(fields[7]), "threads": threads, "mappings": mappings}
            if options.trim:
                # What glibc's allocator holds free: hand it back, read again.
                subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "call (int)malloc_trim(0)"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
                reading["trimmed_mib"] = round(memory_mib(pid)[1], 1)
            print(json.dumps(reading), flush=True)

        def run(script):
            view.run_javascript(script, None, None, None)

        def collect_then(then):
            # JavaScriptCore collects only after tens of MiB of new objects, so
            # a reading taken at any moment includes garbage waiting for its
            # collection. Allocating well past that threshold first makes the
            # reading show what the page keeps.
            if options.collect:
                for _ in range(COLLECT_BURSTS):
                    run(COLLECT)
            GLib.timeout_add(COLLECT_SETTLE_MS if options.collect else 2000, then)

        def act():
            if state["done"] < options.per_round:
                run(options.script if kind == "script" else ACTIONS[kind])
                state["done"] += 1
                return True
            state["round"] += 1
            state["done"] = 0
            # Let the last action's frames and calls settle before reading.
            collect_then(end_round)
            return False

        def end_round():
            sample()
            if state["round"] >= options.rounds:
                Gtk.main_quit()
            else:
                GLib.timeout_add(options.interval, act)
            return False

        def begin():
            state["started"] = time.monotonic()
            run("document.querySelector('.play').click()")
            collect_then(first_sample)
            return False

        def first_sample():
            sample()
            GLib.timeout_add(options.interval, act)
            return False

        def page_up():
            run("document.title = document.body.dataset.state || ''")
            if view.get_title() == "loaded":
                GLib.timeout_add(2000, begin)
                return False
            return True

        GLib.timeout_add(250, page_up)
        Gtk.main()
    finally:
        host.terminate()
        try:
            host.wait(timeout=20)
        except subprocess.TimeoutExpired:
            host.kill()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kinds", default="idle,step,instrument,knob,kit,repaint")
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--per-round", type=int, default=100)
    parser.add_argument("--interval", type=int, default=150, help="milliseconds between actions")
    parser.add_argument("--host", default=os.path.join(ROOT, "build", "tools", "tavro-bridge-host"))
    parser.add_argument("--log-gc", action="store_true")
    parser.add_argument("--no-collect", dest="collect", action="store_false",
                        help="read memory as it is, garbage waiting for collection included")
    parser.add_argument("--script", default="", help="the action of the kind 'script': JavaScript run on the page")
    parser.add_argument("--tunables", default="",
                        help="GLIBC_TUNABLES of the view's processes (default: none, glibc's own settings)")
    parser.add_argument("--trim", action="store_true",
                        help="after each reading, have glibc hand back what it holds free (malloc_trim through gdb) "
                             "and read again")
    parser.add_argument("--memory-limit", type=int, default=0,
                        help="MB: give the view a web context of its own with this memory-pressure limit")
    parser.add_argument("--poll", type=float, default=30, help="seconds between that context's memory checks")
    parser.add_argument("--paint-worker", action="store_true",
                        help="the page hands its canvases to its paint worker, as in Chromium (in WebKitGTK it draws them itself)")
    parser.add_argument("--generational", action="store_true",
                        help="JavaScriptCore's default collector (the program's web view collects in full each time)")
    parser.add_argument("--accelerated", action="store_true",
                        help="let the view composite on the GPU (the program's view never does)")
    parser.add_argument("--one", help=argparse.SUPPRESS)  # a single kind, in this process
    options = parser.parse_args()

    if options.one:
        measure(options.one, options)
        return

    kinds = options.kinds.split(",")
    unknown = [k for k in kinds if k not in ACTIONS and k != "script"]
    if unknown:
        parser.error(f"unknown kinds: {', '.join(unknown)} (known: {', '.join(ACTIONS)}, script)")
    if not os.access(options.host, os.X_OK):
        parser.error(f"no bridge host at {options.host} (build the target tavro-bridge-host)")

    xvfb = desktop.start_xvfb()
    if xvfb is None:
        raise SystemExit("page_memory: Xvfb did not start")
    server, display = xvfb
    env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1")
    if options.tunables:
        env["GLIBC_TUNABLES"] = options.tunables
    if not options.generational:
        env["JSC_useGenerationalGC"] = "0"
    if options.log_gc:
        env["JSC_logGC"] = "1"
    summary = []
    try:
        for kind in kinds:
            result = subprocess.run([sys.executable, os.path.abspath(__file__), "--one", kind,
                                     "--rounds", str(options.rounds), "--per-round", str(options.per_round),
                                     "--interval", str(options.interval), "--host", options.host,
                                     "--memory-limit", str(options.memory_limit), "--poll", str(options.poll),
                                     "--script", options.script]
                                    + ([] if options.collect else ["--no-collect"]) + (["--trim"] if options.trim else [])
                                    + (["--accelerated"] if options.accelerated else [])
                                    + (["--paint-worker"] if options.paint_worker else []),
                                    env=env, stdout=subprocess.PIPE, text=True, timeout=3600)
            samples = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
            for s in samples:
                print(f"page_memory: {kind:10s} round {s['round']}  {s['t']:4d} s  resident {s['rss_mib']:6.1f} MiB  "
                      f"anonymous {s['anon_mib']:6.1f} MiB"
                      + (f" (after trimming {s['trimmed_mib']:6.1f})" if "trimmed_mib" in s else "")
                      + f"  processor {s['cpu_s']:6.1f} s  faults {s['faults']}  threads {s['threads']}"
                      f"  mappings {s['mappings']}", flush=True)
            if len(samples) >= 3:
                later = samples[1:]
                seconds = (later[-1]["t"] - later[0]["t"]) / (len(later) - 1)
                summary.append((kind, growth_per_round(later), seconds))
    finally:
        server.terminate()
        server.wait()
    for kind, per_round, seconds in summary:
        print(f"page_memory: {kind:10s} anonymous memory {per_round:+6.2f} MiB per round of {options.per_round} "
              f"({per_round / max(seconds, 1) * 60:+6.1f} MiB/min) after the first round (median of the slopes)")


if __name__ == "__main__":
    main()
