"""End-to-end tests of the launcher window: one window, hand-over of links,
what the page may load, the remembered window state, idle cost, and calls
served by a running launcher."""
import base64
import http.server
import json
import os
import shutil
import signal
import subprocess
import threading
import time
import unittest
import urllib.request

from launcher_window import (LAUNCHER_TIMEOUT, DevServer, LauncherWindow, Profile,
                             cpu_seconds_between, cpu_ticks_of_profile, launcher_process,
                             launcher_running, told_webkit_who_it_is, visible_windows,
                             wait_a_frame, wait_for, wait_no_launcher, wait_started,
                             web_processes)
from page import Page

server = None


def setUpModule():
    global server
    server = DevServer()


def tearDownModule():
    server.stop()


class Outside:
    """A web server that is neither of the launcher's: it records what it is asked."""

    def __init__(self):
        self.paths = []
        outside = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outside.paths.append(self.path)
                body = b"document.title = 'hijacked';" if self.path.endswith(".js") else b"x"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.http.server_address[1]}"
        threading.Thread(target=self.http.serve_forever, daemon=True).start()

    def stop(self):
        self.http.shutdown()


def record_events(driver):
    """Keeps every "open-game" the shell hands to the page, in order, beside
    the page's own handling of it."""
    driver.execute_script(
        """window.__seenEvents = [];
        window.corvane.listen("open-game", (slug) => window.__seenEvents.push(["open-game", slug]));""")


def recorded_events(driver, name):
    return driver.execute_script(
        "return window.__seenEvents.filter(([n]) => n === arguments[0]).map(([, p]) => p);", name)


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.profile = Profile(server)
        self.window = None

    def tearDown(self):
        if self.window:
            self.window.quit()
        self.profile.remove()

    def open(self, *args):
        self.window = LauncherWindow(self.profile, *args)
        return self.window

    def test_one_window_takes_the_links_of_later_starts(self):
        window = self.open()
        driver = window.driver
        self.assertEqual(driver.title, "Corvane")
        rect = driver.get_window_rect()
        self.assertEqual((rect["width"], rect["height"]), (1280, 760))
        self.assertEqual(len(visible_windows("Corvane")), 1)
        wait_for(lambda: window.selected_game() == "moonlit-harbor", what="the first game")
        record_events(driver)

        started = time.monotonic()
        second = self.profile.run("ashgrove://game/ember-tide")
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertLess(time.monotonic() - started, 2.0)
        wait_for(lambda: window.selected_game() == "ember-tide", what="the linked game selected")
        self.assertEqual(len(visible_windows("Corvane")), 1)
        self.assertEqual(len(driver.window_handles), 1)
        # The core also keeps it for a page that starts only now.
        self.assertEqual(window.invoke("take_pending_game"), ("ok", "ember-tide"))
        self.assertEqual(window.invoke("take_pending_game"), ("ok", None))

        for link in ["ashgrove://game/Moonlit-harbor", "ashgrove://game/" + "a" * 65,
                     "ashgrove://game/moonlit-harbor/news", "ashgrove://store/moonlit-harbor"]:
            later = self.profile.run(link)
            self.assertEqual(later.returncode, 0, link)
        # A valid link after them shows that they were all handled, and ignored.
        # That start shows no window of its own, so it loads none of the
        # window's libraries (as the dynamic loader tells).
        last = self.profile.run("ashgrove://game/hollow-signal", env={"LD_DEBUG": "files"})
        self.assertEqual(last.returncode, 0, last.stderr[-2000:])
        for library in ["corvane-window.so", "libgtk-3.so", "libwebkit2gtk-4.1.so"]:
            self.assertNotIn(library, last.stderr)
        wait_for(lambda: window.selected_game() == "hollow-signal", what="the last link's game")
        self.assertEqual(recorded_events(driver, "open-game"), ["ember-tide", "hollow-signal"])
        self.assertEqual(window.invoke("take_pending_game"), ("ok", "hollow-signal"))
        self.assertEqual(len(visible_windows("Corvane")), 1)

    def test_a_start_link_shows_its_game_and_is_pending_once(self):
        window = self.open("ashgrove://game/ember-tide")
        # The page takes the pending game first thing; after that it is gone.
        wait_for(lambda: window.selected_game() == "ember-tide", what="the start link's game")
        self.assertEqual(window.invoke("take_pending_game"), ("ok", None))

    def test_a_start_link_that_cannot_be_read_stops_the_start(self):
        wait_no_launcher()
        started = subprocess.run([os.environ["CORVANE_EXE"], b"ashgrove://game/\xff"],
                                 env=self.profile.env, capture_output=True, timeout=30)
        self.assertEqual(started.returncode, 1)
        self.assertIn(b"the launcher failed to start: a link argument is not UTF-8 text",
                      started.stderr)

    def test_the_page_loads_nothing_from_outside_its_assets(self):
        outside = Outside()
        try:
            window = self.open()
            driver = window.driver
            loads = driver.execute_async_script(
                """const [outside, site, done] = arguments;
                const attempt = (element, url) => new Promise((settle) => {
                  element.onload = () => settle("loaded");
                  element.onerror = () => settle("refused");
                  element.src = url;
                  document.body.append(element);
                });
                Promise.all([
                  attempt(document.createElement("script"), outside + "/evil.js"),
                  attempt(new Image(), outside + "/tracker.png"),
                  attempt(new Image(), site + "/news/winter-night.png"),
                  attempt(document.createElement("script"), "assets/missing.js"),
                ]).then(done);""", outside.base, server.base)
            self.assertEqual(loads, ["refused", "refused", "loaded", "refused"])

            driver.execute_script("window.location.href = arguments[0] + '/page.html';",
                                  outside.base)
            driver.execute_script("window.open(arguments[0] + '/popup.html');", outside.base)
            time.sleep(0.5)
            self.assertEqual(driver.current_url, "corvane://app/index.html")
            self.assertEqual(len(driver.window_handles), 1)
            self.assertEqual(outside.paths, [])
            self.assertNotEqual(driver.title, "hijacked")

            self.assertEqual(window.invoke("no_such_command"),
                             ("error", "command no_such_command not found"))
            self.assertEqual(window.invoke("get_settings")[0], "ok")
        finally:
            outside.stop()

    def test_no_frame_loads_not_even_one_of_the_page_s_own_files(self):
        window = self.open()
        frames = window.driver.execute_async_script(
            """const done = arguments[0];
            const open = (source) => {
              const frame = document.createElement("iframe");
              frame.src = source;
              document.body.append(frame);
              return frame;
            };
            const frames = [open("index.html"), open("corvane://app/index.html")];
            setTimeout(() => done(frames.map((frame) => {
              let document = null;
              try { document = frame.contentDocument; } catch (error) { return "unreachable"; }
              if (!document) return "unreachable";
              // Loaded, the page's document would run its script and know the bridge.
              return document.getElementById("app") === null && document.scripts.length === 0 &&
                  !("corvane" in frame.contentWindow) ? "empty" : "loaded";
            })), 1500);""")
        self.assertNotIn("loaded", frames)
        self.assertEqual(window.invoke("get_settings")[0], "ok")

    def test_the_page_runs_in_namespaces_of_its_own(self):
        window = self.open()
        launcher = launcher_process(self.profile.home)
        pages = web_processes(self.profile.home)
        self.assertIsNotNone(launcher)
        self.assertTrue(pages)
        for page in pages:
            # WebKit shares IPC with the launcher on purpose (shared memory).
            for kind in ["mnt", "pid"]:
                self.assertNotEqual(os.readlink(page / "ns" / kind),
                                    os.readlink(launcher / "ns" / kind), kind)
        self.assertNotIn("without WebKit's sandbox", self.profile.log())
        self.assertEqual(window.invoke("get_settings")[0], "ok")

    def test_without_namespaces_the_window_opens_and_the_log_says_why_once(self):
        # A bubblewrap that fails as it does where user namespaces are off.
        tools = self.profile.home / "tools"
        tools.mkdir()
        refusing = tools / "bwrap"
        refusing.write_text("#!/bin/sh\necho 'bwrap: No permissions to create new namespace,"
                            " likely because the kernel does not allow non-privileged user"
                            " namespaces.' >&2\nexit 1\n")
        refusing.chmod(0o755)
        self.profile.env["PATH"] = f"{tools}:{self.profile.env['PATH']}"
        window = self.open()
        launcher = launcher_process(self.profile.home)
        pages = web_processes(self.profile.home)
        self.assertTrue(pages)
        self.assertEqual(os.readlink(pages[0] / "ns/mnt"), os.readlink(launcher / "ns/mnt"))
        window.driver.refresh()
        wait_started(window.driver)
        self.assertEqual(self.profile.log().count(
            "[WARN] the page runs without WebKit's sandbox: bwrap cannot make namespaces here: "
            "bwrap: No permissions to create new namespace, likely because the kernel does not"
            " allow non-privileged user namespaces.\n"), 1)

    def test_a_page_that_keeps_dying_stops_being_reloaded(self):
        window = self.open()
        launcher = launcher_process(self.profile.home)
        killed = set()
        for _ in range(4):
            page = wait_for(lambda: [p for p in web_processes(self.profile.home)
                                     if p.name not in killed], timeout=20,
                            what="a web process to kill")[0]
            # Killed while it starts, before it has told WebKit who it is,
            # the web process would take the launcher with it.
            wait_for(lambda: told_webkit_who_it_is(page, launcher), timeout=20,
                     what="the web process to tell WebKit who it is")
            os.kill(int(page.name), signal.SIGKILL)
            killed.add(page.name)
        message = wait_for(lambda: visible_windows("Corvane: the page stopped"), timeout=20,
                           what="the message with Reload")
        time.sleep(5)  # longer than the longest pause before a reload
        self.assertEqual(web_processes(self.profile.home), [])
        log = self.profile.log()
        self.assertEqual(log.count("[WARN] the page's process crashed; loading the page again in"),
                         3, log)
        for pause in ["250 ms", "1000 ms", "4000 ms"]:
            self.assertIn(f"loading the page again in {pause}\n", log)
        self.assertIn("[ERROR] the page's process crashed, 4 times within a minute; not loading"
                      " the page again until the player asks\n", log)

        subprocess.run(["xdotool", "windowactivate", "--sync", message[0], "key", "Return"],
                       check=True)
        wait_for(lambda: web_processes(self.profile.home), timeout=20, what="the page again")
        self.assertIn("[INFO] the player asked for the page again\n", self.profile.log())
        # The driver's session ended with the first crash: the launcher is
        # ended here.
        os.kill(int(launcher.name), signal.SIGKILL)

    def test_through_the_package_manager_an_update_only_leads_to_the_download_page(self):
        installer = base64.b64encode(b"an installer for another system").decode()
        server.control("/__dev/launcher-update",
                       {"version": "9.0.0", "file": "corvane-setup-9.0.0.exe",
                        "installer": installer})
        try:
            self.profile.env["CORVANE_SELF_UPDATE"] = "package"
            window = self.open()
            driver = window.driver
            # The title bar is drawn anew as the page starts: read the button
            # through selectors, not through an element that may be gone.
            page = Page(driver)
            page.wait_shown("[data-testid=launcher-update]")
            self.assertEqual(page.text("[data-testid=launcher-update]"),
                             "Get 9.0.0 from the download page")
            self.assertEqual(page.attribute("[data-testid=launcher-update]", "data-action"),
                             "launcher-download-page")
            # Presses wait for each control to be shown, still and uncovered.
            page.click("[data-action=gate-later]")
            page.click("[data-testid=launcher-update]")
            page.click("[data-action=open-settings]")
            wait_for(lambda: "updated through your system's package manager" in
                     driver.find_element("tag name", "body").text, what="the settings row")
            self.assertEqual(driver.find_elements("css selector", "[data-setting=auto-update]"),
                             [])
            time.sleep(1)
            with urllib.request.urlopen(server.base + "/__dev/launcher-update") as answer:
                self.assertEqual(json.load(answer), {"installerRequests": 0})
            self.assertNotIn("downloading for the next restart", self.profile.log())
        finally:
            server.control("/__dev/launcher-update", {})

    def test_the_browser_opens_only_the_addresses_the_page_may_open(self):
        opener = self.profile.home / "opener"
        shutil.copy(os.environ["CORVANE_TEST_OPENER"], opener)
        record = self.profile.home / "opened.txt"
        (self.profile.home / "opener.record").write_text(str(record))
        self.profile.env["CORVANE_OPEN_WITH"] = str(opener)
        window = self.open()

        studio_page = server.base + "/games/moonlit-harbor"
        self.assertEqual(window.open_url(studio_page), ("ok", None))
        for refused in ["https://discord.gg.example.net/invite", "file:///etc/passwd",
                        "javascript:alert(1)", server.base]:
            answer = window.open_url(refused)
            self.assertEqual(answer[0], "error", refused)
            self.assertTrue(answer[1].startswith("refused"), answer)
        # The opener runs on its own; the answer does not wait for it.
        wait_for(lambda: record.exists() and record.read_text().endswith("\n"), what="the opener")
        self.assertEqual(record.read_text(), studio_page + "\n")

    def test_the_window_comes_back_where_the_player_left_it(self):
        window = self.open()
        window.driver.set_window_rect(x=100, y=80, width=1100, height=700)
        wait_for(lambda: window.driver.get_window_rect() ==
                 {"x": 100, "y": 80, "width": 1100, "height": 700}, what="the move")
        window.close()

        window = self.open()
        self.assertEqual(window.driver.get_window_rect(),
                         {"x": 100, "y": 80, "width": 1100, "height": 700})
        window.window_operation("toggleMaximize")
        wait_for(lambda: window.driver.get_window_rect()["width"] > 1100, what="maximized")
        maximized = window.driver.get_window_rect()
        window.close()

        window = self.open()
        self.assertEqual(window.driver.get_window_rect(), maximized)
        window.window_operation("toggleMaximize")
        wait_for(lambda: window.driver.get_window_rect() ==
                 {"x": 100, "y": 80, "width": 1100, "height": 700}, what="restored")

    def test_the_folder_picker_answers_null_when_the_player_closes_it(self):
        window = self.open()

        def close_picker():
            picker = wait_for(lambda: visible_windows("Choose the library folder"),
                              what="the folder picker")
            subprocess.run(["xdotool", "windowactivate", "--sync", picker[0], "key", "Escape"],
                           check=True)

        closer = threading.Thread(target=close_picker)
        closer.start()
        answer = window.invoke("choose_library_dir", {"title": "Choose the library folder"})
        closer.join()
        self.assertEqual(answer, ("ok", None))

    def test_painted_in_software_the_background_steps(self):
        window = self.open()
        driver = window.driver
        # The virtual display has no graphics card: OpenGL draws in software.
        wait_for(lambda: "the page is painted without compositing" in self.profile.log(),
                 what="the window's choice of painting")
        wait_for(lambda: driver.execute_script("return document.documentElement.dataset.painting")
                 == "software", what="the window to tell the page")

        def timings():
            return driver.execute_script(
                """return [...document.querySelectorAll(".ambient-wave, .orb, .spark")]
                  .map((el) => getComputedStyle(el).animationTimingFunction);""")

        stepped = timings()
        self.assertEqual(len(stepped), 1 + 10 + 16)
        self.assertTrue(all(timing.startswith("steps(") for timing in stepped), stepped)
        # What a composited window says turns the steps into a drift.
        driver.execute_script("window.__corvaneEvent('painting', 'composited');")
        wait_a_frame(driver)
        smooth = timings()
        self.assertEqual(len(smooth), len(stepped))
        self.assertFalse(any(timing.startswith("steps(") for timing in smooth), smooth)

    def test_an_idle_launcher_uses_almost_no_processor_time(self):
        window = self.open()

        def settled():
            """Start-up, or the last change, has finished its work: a second
            passes with next to nothing used (a loaded machine stretches it)."""
            before = cpu_ticks_of_profile(self.profile.home)
            time.sleep(1)
            return cpu_seconds_between(before, cpu_ticks_of_profile(self.profile.home)) < 0.03

        def idle_cost(what):
            wait_started(window.driver)
            wait_for(settled, timeout=30, what="the launcher to settle")
            # The quieter of two spells: a constant cost shows in both, while
            # a last piece of start-up that follows a quiet second shows in
            # one only.
            spells = []
            for _ in range(2):
                before = cpu_ticks_of_profile(self.profile.home)
                time.sleep(8)
                spells.append(cpu_seconds_between(before, cpu_ticks_of_profile(self.profile.home)))
            print(f"idle for 8 s twice, {what}: {spells[0]:.3f} s and {spells[1]:.3f} s"
                  " of processor time")
            return min(spells)

        # The animated background is the page's only constant work: without
        # it, and while the window is hidden, nothing else may run.
        window.driver.execute_script("localStorage.setItem('ag.motion', 'off');")
        window.driver.refresh()
        self.assertLess(idle_cost("without the animated background"), 0.1)
        window.driver.execute_script("localStorage.removeItem('ag.motion');")
        window.driver.refresh()
        window.window_operation("minimize")
        wait_for(lambda: window.driver.execute_script("return document.visibilityState")
                 == "hidden", what="the window hidden")
        self.assertLess(idle_cost("minimized, with the animated background"), 0.1)
        self.assertEqual(window.invoke("current_job"), ("ok", None))


@unittest.skipUnless(os.path.exists(os.environ.get("CORVANE_RELEASE_EXE", "")),
                     "no release build beside the development one")
class ReleaseCallTest(unittest.TestCase):
    def test_a_call_goes_to_the_running_launcher(self):
        profile = Profile(server)
        release = os.environ["CORVANE_RELEASE_EXE"]
        wait_no_launcher()
        launcher = subprocess.Popen([release, "ashgrove://game/moonlit-harbor"], env=profile.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(launcher_running, LAUNCHER_TIMEOUT, "the release launcher")
            # Only the running launcher knows the game its start link named.
            call = subprocess.run([release, "call", "take_pending_game", "get_settings"],
                                  env=profile.env, capture_output=True, text=True, timeout=20)
            self.assertEqual(call.returncode, 0, call.stderr)
            lines = call.stdout.splitlines()
            self.assertEqual(lines[0], '"moonlit-harbor"')
            self.assertIn('"downloadLimit":0', lines[1])
            failed = subprocess.run([release, "call", "set_download_limit", '{"value":1}'],
                                    env=profile.env, capture_output=True, text=True, timeout=20)
            self.assertEqual((failed.returncode, failed.stderr), (1, "error.generic\n"))
        finally:
            launcher.kill()
            launcher.wait()
            profile.remove()


if __name__ == "__main__":
    unittest.main(verbosity=2)
