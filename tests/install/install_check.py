#!/usr/bin/env python3
"""The Debian package, built by CPack and unpacked into a folder of the
test's own (never installed on this machine).

Usage: install_check.py BUILD-FOLDER OUTPUT-FOLDER VERSION
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "smoke"))
import smoke  # noqa: E402  (the program's smoke test: its start and quit)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop  # noqa: E402  (Xvfb, windows, waiting)

APP_ID = "com.marrowworks.tavro"
LV2_URI = "https://marrowworks.com/plugins/tavro"
WEB_VIEW_HELPERS = ["usr/lib/lv2/Tavro.lv2/tavro-webview", "usr/lib/vst3/Tavro.vst3/Contents/x86_64-linux/tavro-webview"]


def fail(message):
    print(f"install: FAIL: {message}", flush=True)
    sys.exit(1)


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return result.stdout


def build_package(build, work):
    run(["cpack", "-G", "DEB", "-B", work, "--config", os.path.join(build, "CPackConfig.cmake")], cwd=build)
    packages = [name for name in os.listdir(work) if name.endswith(".deb")]
    if len(packages) != 1:
        fail(f"cpack made {packages}")
    return os.path.join(work, packages[0])


def check_control(package, version):
    fields = {}
    for line in run(["dpkg-deb", "--field", package]).splitlines():
        if ":" in line and not line.startswith(" "):
            key, value = line.split(":", 1)
            fields[key.strip()] = value.strip()
    print("install: control:", fields, flush=True)
    if fields.get("Package") != "tavro" or fields.get("Version") != version:
        fail(f"package {fields.get('Package')} {fields.get('Version')}")
    if fields.get("Architecture") != "amd64":
        fail(f"architecture {fields.get('Architecture')}")
    depends = fields.get("Depends", "")
    # Found by dpkg-shlibdeps, and the libraries the web view loads at run time.
    for needed in ("libc6", "libstdc++6", "libfreetype6", "libcurl4", "libgtk-3-0", "libwebkit2gtk-4.0-37",
                   "libjack-jackd2-0", "libsndfile1", "libsoxr0", "libarchive13", "libssl3"):
        if needed not in depends:
            fail(f"Depends lacks {needed}: {depends}")
    if "-dev" in depends:
        fail(f"Depends names a development package: {depends}")


def check_files(root):
    expected = [
        "usr/bin/tavro",
        "usr/bin/tavro-render",
        "usr/lib/lv2/Tavro.lv2/manifest.ttl",
        "usr/lib/lv2/Tavro.lv2/dsp.ttl",
        "usr/lib/lv2/Tavro.lv2/libTavro.so",
        "usr/lib/vst3/Tavro.vst3/Contents/x86_64-linux/Tavro.so",
    ] + WEB_VIEW_HELPERS + [
        f"usr/share/applications/{APP_ID}.desktop",
        f"usr/share/metainfo/{APP_ID}.metainfo.xml",
        f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    ] + [f"usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in (16, 24, 32, 48, 64, 128, 256)]
    for path in expected:
        if not os.path.isfile(os.path.join(root, path)):
            fail(f"the package has no {path}")
    for program in ["usr/bin/tavro", "usr/bin/tavro-render"] + WEB_VIEW_HELPERS:
        if not os.access(os.path.join(root, program), os.X_OK):
            fail(f"{program} is not executable")
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if os.stat(path).st_mode & 0o022:
                fail(f"{os.path.relpath(path, root)} is writable by others")
    sizes = {p: os.path.getsize(os.path.join(root, p)) for p in expected[:6]}
    for path, size in sizes.items():
        print(f"install: {path}: {size / 1048576:.1f} MiB", flush=True)


def check_web_view_helpers(root, home):
    """Each plug-in's editor runs its page in the helper beside its shared
    object; started alone, the unpacked helper must load its libraries and
    refuse with its message."""
    for helper in WEB_VIEW_HELPERS:
        result = subprocess.run([os.path.join(root, helper)], env={"PATH": "/usr/bin:/bin", "HOME": home},
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 2 or "Tavro's plug-ins start this program" not in result.stderr:
            fail(f"{helper} alone gave status {result.returncode}: {result.stderr.strip()}")


def check_validators(root):
    run(["desktop-file-validate", os.path.join(root, f"usr/share/applications/{APP_ID}.desktop")])
    out = run(["appstreamcli", "validate", "--no-net", "--pedantic",
               os.path.join(root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")])
    print("install: appstreamcli:", out.strip().splitlines()[-1] if out.strip() else "ok", flush=True)


def check_plugins(root, home):
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LV2_PATH": os.path.join(root, "usr/lib/lv2")}
    if LV2_URI not in run(["lv2ls"], env=env).split():
        fail("lv2ls does not see the unpacked Tavro.lv2")
    run(["lv2info", LV2_URI], env=env)


def check_program(root, home, runtime):
    started = desktop.start_xvfb()
    if started is None:
        fail("Xvfb did not start")
    server, display_name = started
    instance = None
    try:
        env = desktop.program_environment(home, runtime, display_name, f"tavro-install-{os.getpid()}")
        conn = smoke.xdisplay.Display(display_name)
        desktop.prepare_like_a_window_manager(conn)
        instance, _ = smoke.start_first_instance(os.path.join(root, "usr/bin/tavro"), env, conn,
                                                 time.monotonic() + 240)
        if not desktop.wait_for(lambda: instance.note_time is not None, 90):
            fail(f"the unpacked program's page wrote no note\n{instance.output()}")
        print(f"install: the unpacked program's page: {instance.notes()[0]}", flush=True)
        smoke.quit_with_sigterm(instance, "unpacked program")
        instance = None
    finally:
        if instance is not None and instance.process.poll() is None:
            instance.process.kill()
        server.terminate()
        server.wait()


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    build, output, version = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    os.makedirs(output, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tavro-install-")
    try:
        package = build_package(build, os.path.join(work, "package"))
        print(f"install: {os.path.basename(package)}: {os.path.getsize(package) / 1048576:.1f} MiB", flush=True)
        check_control(package, version)
        root = os.path.join(work, "root")
        run(["dpkg-deb", "-x", package, root])
        check_files(root)
        check_validators(root)
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        check_plugins(root, home)
        check_web_view_helpers(root, home)
        check_program(root, home, runtime)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("install: ok", flush=True)


if __name__ == "__main__":
    main()
