"""The launcher's real window under WebKitWebDriver, for end-to-end tests.

Each LauncherWindow runs in a profile of its own (a temporary HOME) against a
development server with the demo data. The whole run shares one D-Bus session
and one X display (xvfb-run, with a window manager so that windows can be
maximized).
"""
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request
import warnings
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.webkitgtk.options import Options

CORVANE = os.environ["CORVANE_EXE"]
DEVSERVER = os.environ["CORVANE_DEVSERVER_EXE"]
DEMO_DATA = os.environ["CORVANE_DEMO_DATA"]
APP_ID = "com.ashgrove.corvane"


def wait_for(check, timeout=10.0, what="the condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


# How long a launcher may take to start its page, or to end, before a test
# calls it hung. The development build runs under the sanitizers and paints in
# software: on a shared machine under load its page has taken more than ten
# seconds to start, and a killed launcher half a minute to give its memory
# back (its name stays on the bus until then). No test here measures either
# (bench/window measures start-up).
LAUNCHER_TIMEOUT = 60.0


def wait_started(driver, timeout=LAUNCHER_TIMEOUT):
    """Until the page has gone through its start-up."""
    wait_for(lambda: driver.execute_script("return document.body.dataset.ready;") == "true",
             timeout, "the page to start")


def wait_a_frame(driver):
    """Answers once the page has drawn its next frame (and so rebuilt)."""
    driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));")


# Painted without compositing, the web view answers a screenshot only after
# its next paint, and a page at rest paints nothing: a speck, too faint to
# see, comes and goes a moment after the request so that one follows.
REPAINT_SOON = """setTimeout(() => {
  const speck = document.createElement("div");
  speck.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;"
    + "background:rgba(0,0,0,0.004);pointer-events:none";
  document.documentElement.append(speck);
  setTimeout(() => speck.remove(), 1000);
}, 100);"""


def save_screenshot(driver, path):
    driver.execute_script(REPAINT_SOON)
    return driver.save_screenshot(str(path))


def launcher_running():
    """Whether a launcher holds the application's name on the session bus."""
    answer = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
         "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.NameHasOwner", APP_ID],
        capture_output=True, text=True, check=True)
    return "true" in answer.stdout


def wait_no_launcher(what="the previous launcher to end"):
    wait_for(lambda: not launcher_running(), LAUNCHER_TIMEOUT, what)


class DevServer:
    """corvane-devserver with the demo data, on free loopback ports."""

    def __init__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="corvane-devserver-"))
        ready = self.folder / "ready"
        self.stop_file = self.folder / "stop"
        self.process = subprocess.Popen(
            [DEVSERVER, "--data", DEMO_DATA, "--tls-dir", str(self.folder / "tls"),
             "--ready-file", str(ready), "--stop-file", str(self.stop_file)],
            stdout=subprocess.DEVNULL)
        wait_for(lambda: ready.exists() and ready.stat().st_size > 0, what="the dev server")
        self.base = json.loads(ready.read_text())["http"]

    def requests(self):
        with urllib.request.urlopen(self.base + "/__dev/requests") as answer:
            return json.load(answer)

    def reset(self):
        self.control("/__dev/reset", {})

    def control(self, path, switches):
        """One of the server's switches ("/__dev/account", "/__dev/plan",
        "/__dev/misbehave"); each call to a path replaces what it set before."""
        request = urllib.request.Request(self.base + path, data=json.dumps(switches).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request) as answer:
            answer.read()

    def stop(self):
        self.stop_file.touch()
        self.process.wait(timeout=20)
        shutil.rmtree(self.folder, ignore_errors=True)


def shader_cache():
    """The GL shader cache every window of the test run shares.

    Without a GPU the web view draws through a software GL driver, which
    compiles each new kind of drawing's shaders the first time: seconds of
    nothing on the screen, with entry animations held at their first frame.
    A player's cache lasts from one start to the next; a fresh home per test
    would pay that price at every window, so the cache lives in the build
    folder, beside the screenshots."""
    folder = Path(CORVANE).resolve().parents[1] / "shader-cache"
    folder.mkdir(exist_ok=True)  # Mesa makes only the last level itself
    return folder


class Profile:
    """A player's home of its own: settings, window state, logs, web data."""

    def __init__(self, server):
        self.home = Path(tempfile.mkdtemp(prefix="corvane-home-"))
        self.env = dict(os.environ)
        self.env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "MESA_SHADER_CACHE_DIR": str(shader_cache()),
            "CORVANE_MEMBERS_BASE": server.base,
            "CORVANE_SITE_BASE": server.base,
        })

    def run(self, *args, timeout=10, env=None):
        """The launcher program started as the player would, another time
        (with `env` added to the profile's environment)."""
        return subprocess.run([CORVANE, *args], env={**self.env, **(env or {})},
                              capture_output=True, text=True, timeout=timeout)

    def log(self):
        path = self.home / ".local/share" / APP_ID / "logs/launcher.log"
        return path.read_text() if path.exists() else ""

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


class LauncherWindow:
    """The launcher started by WebKitWebDriver with --automation."""

    def __init__(self, profile, *args):
        wait_no_launcher()
        options = Options()
        options.binary_location = CORVANE
        options.add_argument("--automation")
        for arg in args:
            options.add_argument(arg)
        options.set_capability("browserName", "corvane")
        # The driver starts the launcher with its own environment.
        saved = dict(os.environ)
        os.environ.clear()
        os.environ.update(profile.env)
        try:
            # Debian's Selenium warns about its own WebKitGTK driver's arguments.
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                self.driver = webdriver.WebKitGTK(options=options,
                                                  executable_path="/usr/bin/WebKitWebDriver")
        finally:
            os.environ.clear()
            os.environ.update(saved)
        self.profile = profile
        try:
            wait_started(self.driver)
            # Before its first frame (the first window of a run waits for its
            # shaders) nothing is on the screen and entry animations hold: a
            # test starts once the player could see the window.
            self.driver.set_script_timeout(60)
            wait_a_frame(self.driver)
        except BaseException:
            # Nobody else holds this window: left running, it would fail
            # every later test that waits for the previous launcher to end.
            self.quit()
            raise

    def invoke(self, command, args=None):
        """A command through the page's bridge: ("ok", value) or ("error", text)."""
        return tuple(self.driver.execute_async_script(
            """const [command, args, done] = arguments;
            window.corvane.invoke(command, args).then(
              (value) => done(["ok", value]), (error) => done(["error", String(error)]));""",
            command, args or {}))

    def open_url(self, url):
        """The page asking for the system browser: ("ok", None) or ("error", text)."""
        return tuple(self.driver.execute_async_script(
            """const [url, done] = arguments;
            window.corvane.openUrl(url).then(
              (value) => done(["ok", value]), (error) => done(["error", String(error)]));""",
            url))

    def selected_game(self):
        """The slug the side bar marks and the stage shows, when they agree."""
        return self.driver.execute_script(
            """const row = document.querySelector('[data-game][aria-current="true"]');
            const stage = document.querySelector('[data-testid=stage]');
            if (!row || !stage || row.dataset.game !== stage.dataset.game) return null;
            return row.dataset.game;""")

    def window_operation(self, operation):
        self.driver.execute_script(f"window.corvane.window.{operation}();")

    def close(self):
        """The page's close button: the launcher ends at once."""
        try:
            self.window_operation("close")
        except Exception:
            pass  # the process may be gone before the script's answer
        self.quit()

    def quit(self):
        try:
            self.driver.quit()
        except Exception:
            pass  # the window and its process are already gone
        wait_no_launcher("the launcher to end")


def visible_windows(title):
    """Top-level X windows with exactly this title that are on the screen."""
    answer = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            capture_output=True, text=True)
    return [line for line in answer.stdout.split() if line]


def processes_of_profile(home):
    """The /proc folders of every process started for the profile: the
    launcher, WebKit's and the games it started, which all inherit its HOME."""
    marker = b"\0HOME=" + str(home).encode() + b"\0"
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if marker in b"\0" + (entry / "environ").read_bytes():
                found.append(entry)
        except OSError:
            continue
    return found


def cpu_ticks_of_profile(home):
    """Processor time, in clock ticks by process id, of the profile's processes."""
    ticks = {}
    for entry in processes_of_profile(home):
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        ticks[entry.name] = int(fields[11]) + int(fields[12])  # utime, stime
    return ticks


def page_memory_kib(home):
    """Proportional set size of the profile's web content processes, where the
    page's document and script heap live."""
    total = 0
    for entry in processes_of_profile(home):
        try:
            if not (entry / "cmdline").read_bytes().split(b"\0")[0].endswith(b"WebKitWebProcess"):
                continue
            rollup = (entry / "smaps_rollup").read_text()
        except OSError:
            continue
        for line in rollup.splitlines():
            if line.startswith("Pss:"):
                total += int(line.split()[1])
    return total


def cpu_seconds_between(before, after):
    """What the processes used from one reading to the next; a process that
    ended in between no longer counts, one that started counts whole."""
    used = sum(ticks - before.get(pid, 0) for pid, ticks in after.items())
    return used / os.sysconf("SC_CLK_TCK")


def web_processes(home):
    """The /proc folders of the profile's WebKit web content processes."""
    found = []
    for entry in processes_of_profile(home):
        try:
            if (entry / "cmdline").read_bytes().split(b"\0")[0].endswith(b"WebKitWebProcess"):
                found.append(entry)
        except OSError:
            continue
    return found


def unix_socket_peers():
    """The other end of every connected Unix socket, by inode, as `ss` tells."""
    answer = subprocess.run(["ss", "--unix", "--all", "--numeric", "--no-header"],
                            capture_output=True, text=True, check=True)
    # Netid State Recv-Q Send-Q Local-Address Inode Peer-Address Peer-Inode
    return {fields[5]: fields[7] for fields in map(str.split, answer.stdout.splitlines())
            if len(fields) == 8}


def fd_target(path):
    """What the file descriptor at /proc path `path` refers to, or None once closed."""
    try:
        return os.readlink(path)
    except FileNotFoundError:
        return None


def told_webkit_who_it_is(web, launcher):
    """Whether the web process at /proc folder `web` has told the launcher's
    WebKit its process id. It does so first thing, over the socket its third
    argument names, and closes that socket; until then WebKit waits on the
    other end, and a web process killed before it answers takes the launcher
    with it (WebKit ends the process when the id never comes)."""
    fd = (web / "cmdline").read_bytes().split(b"\0")[3].decode()
    target = fd_target(web / "fd" / fd) or ""
    if not target.startswith("socket:["):
        return True  # closed, and perhaps the number taken again
    peer = unix_socket_peers().get(target[len("socket:["):-1])
    return peer is None or not any(fd_target(held) == f"socket:[{peer}]"
                                   for held in (launcher / "fd").iterdir())


def launcher_process(home):
    """The /proc folder of the profile's launcher."""
    for entry in processes_of_profile(home):
        try:
            program = (entry / "cmdline").read_bytes().split(b"\0")[0]
        except OSError:
            continue
        if program == os.fsencode(CORVANE):
            return entry
    return None
