"""The page in the real launcher window, played through as a new player would:
the welcome gate and sign-in, an install with its progress, play, an update,
checking and repairing files, restoring and uninstalling, the settings,
failures, screenshots of the main screens in four languages, and the memory
the page keeps after many progress events."""
import time
import unittest
from pathlib import Path

from launcher_window import (DevServer, page_memory_kib, save_screenshot, wait_a_frame,
                             wait_for)
from page import clipboard_text, strings
from player import (PLAYER, PlayerProfile, end_games, game_processes, keeps_evidence,
                    open_window, opened, output_folder, sign_in, step)

# The members area offers the older of the two base releases until a test
# publishes the newer one by dropping this switch.
OLDER_RELEASE = {"current": {"moonlit-harbor/base": "0.0.5.0b"}}

STAGE, NOTE, META = "[data-testid=stage]", "[data-testid=note]", "[data-testid=meta]"
GATE, ACCOUNT, TOAST = "[data-testid=gate]", "[data-testid=account]", "[data-testid=toast]"
SETTINGS, PROGRESS = "[data-testid=settings]", "[data-testid=progress]"
PLAY = "[data-action=play]"
PLAYED = "[data-testid=played]"

server = None


def contents(path):
    """The file's bytes, or None while a swap has the folder away."""
    try:
        return path.read_bytes()
    except FileNotFoundError:
        return None


def setUpModule():
    global server
    server = DevServer()


def tearDownModule():
    server.stop()


class PlayThrough(unittest.TestCase):
    """One new player in one window, from the welcome gate to an uninstall."""
    failed = None

    @classmethod
    def setUpClass(cls):
        server.control("/__dev/account", {"profile": PLAYER})
        server.control("/__dev/plan", OLDER_RELEASE)
        cls.profile = PlayerProfile(server)
        cls.game_dir = cls.profile.chosen / "MoonlitHarbor"
        cls.window, cls.page = open_window(cls.profile)

    @classmethod
    def tearDownClass(cls):
        cls.window.quit()
        end_games(cls.profile)
        cls.profile.remove()

    def settings_now(self):
        answer = self.window.invoke("get_settings")
        self.assertEqual(answer[0], "ok", answer)
        return answer[1]

    def manage(self, action):
        self.page.click("[data-action=manage]")
        self.page.click(f"[data-action={action}]")

    def wait_idle(self, timeout=60):
        """Until no job runs and the stage has settled after it."""
        wait_for(lambda: self.window.invoke("current_job") == ("ok", None), timeout, "the job")
        self.page.wait_gone(PROGRESS, timeout)

    @step
    def test_1_the_welcome_gate_closes_once_signed_in(self):
        page = self.page
        page.wait_shown(GATE)
        # While the gate is shown, nothing else in the window can be reached.
        self.assertTrue(page.js("return document.querySelector(arguments[0]).closest('[inert]')"
                                " !== null;", STAGE))
        self.assertTrue(page.js("return document.querySelector(arguments[0])"
                                ".contains(document.activeElement);", GATE))
        sign_in(page)
        self.assertIn("/launcher/authorize?", opened(self.profile)[0])
        self.assertIn(PLAYER["membership"], page.text(ACCOUNT))
        self.assertFalse(page.exists("[data-action=account-sign-in]"))

    @step
    def test_2_an_install_shows_its_progress_and_the_game_plays(self):
        page = self.page
        page.click('[data-game="ember-tide"]')
        wait_for(lambda: self.window.selected_game() == "ember-tide", what="Ember Tide")
        self.assertEqual(page.storage("ag.game"), "ember-tide")
        page.click('[data-game="moonlit-harbor"]')
        wait_for(lambda: self.window.selected_game() == "moonlit-harbor", what="Moonlit Harbor")
        page.wait_stage("not-installed", "moonlit-harbor")

        # A slow connection, so that the download can be watched.
        page.click("[data-action=open-settings]")
        page.wait_shown(SETTINGS)
        page.choose("select[data-setting=speed]", "500000")
        wait_for(lambda: self.settings_now()["downloadLimit"] == 500000, what="the limit")
        page.click("[data-action=close-settings]")
        page.wait_gone(SETTINGS)

        page.click("[data-action=install]")
        page.wait_shown("[data-action=install-confirm]")
        self.assertIn("Installs to", page.text(META))
        # The shortcut goes where this system keeps its programs.
        self.assertIn("Applications menu", page.text(STAGE))
        self.assertNotIn("Start menu", page.text(STAGE))
        page.click("[data-action=install-change]")
        wait_a_frame(page.driver)
        page.click("[data-action=install-confirm]")

        page.wait_shown(PROGRESS)
        page.wait_text("[data-testid=progress-text]", "Downloading", 20)
        wait_for(lambda: page.shown("[data-testid=speed]") and page.text("[data-testid=speed]")
                 and page.shown("[data-testid=time-left]")
                 and page.text("[data-testid=time-left]"), 20, "the speed and the time left")
        self.assertFalse(page.enabled("[data-action=install]"))
        page.wait_stage("healthy", "moonlit-harbor", 90)
        self.assertTrue((self.game_dir / "MoonlitHarbor.exe").exists(),
                        "the game went where the picker pointed")
        page.wait_text(META, "0.0.5.0b")

        self.assertIn("Play", page.text(PLAY))
        self.assertFalse(page.exists(PLAYED), "a game never played has no time played")
        page.click(PLAY)
        wait_for(lambda: "Running" in (page.text(PLAY) or "") and not page.enabled(PLAY), 15,
                 "the Play button to show the game running")
        games = wait_for(lambda: game_processes(self.profile), what="the game's process")
        self.assertEqual(len(games), 1)
        end_games(self.profile)
        wait_for(lambda: "Play" in (page.text(PLAY) or "") and page.enabled(PLAY), 15,
                 "the Play button once the game has exited")
        played = page.wait_text(PLAYED, "· last played today", 15)
        self.assertRegex(played, r"^Played \d+ (min|h) ·")

    @step
    def test_3_a_new_release_shows_as_an_update_and_installs(self):
        page = self.page
        server.control("/__dev/plan", {})
        page.reload()  # the next start of the launcher
        page.wait_stage("healthy", "moonlit-harbor")
        page.wait_shown("[data-action=update]", 15)
        page.wait_text(NOTE, "0.0.5.1b")
        self.assertEqual(page.text("[data-action=update]"), "Update")
        page.click("[data-action=update]")
        page.wait_text(META, "0.0.5.1b", 60)
        self.wait_idle()
        page.wait_gone("[data-action=update]")

    @step
    def test_4_checked_restored_repaired_and_uninstalled(self):
        page = self.page
        self.manage("verify")
        page.wait_text(NOTE, "Every file is in place.", 30)

        # A repair replaces the backup of the previous version, so restore first.
        page.click("[data-action=manage]")
        page.wait_text("[data-action=restore]", "0.0.5.0b")
        page.click("[data-action=restore]")
        page.wait_text(META, "0.0.5.0b", 60)
        self.wait_idle()
        page.wait_shown("[data-action=update]", 15)  # the newer release again

        world = self.game_dir / "data" / "world.pak"
        original = world.read_bytes()
        world.write_bytes(b"\0" * 4096 + original[4096:])
        self.manage("verify")
        page.wait_text(NOTE, "1 file is damaged or missing.", 30)
        self.assertFalse(page.exists("[data-action=update]"))  # repair comes first
        page.click("[data-action=repair]")
        wait_for(lambda: contents(world) == original, 60, "the repair")
        self.wait_idle()
        self.manage("verify")
        page.wait_text(NOTE, "Every file is in place.", 30)

        self.manage("uninstall")
        page.wait_stage("uninstall", "moonlit-harbor", 15)
        page.wait_text(NOTE, "Frees")
        page.click("[data-action=uninstall-confirm]")
        page.wait_stage("not-installed", "moonlit-harbor", 60)
        page.wait_text(NOTE, "Uninstalled. Your saves are still on this PC.")
        self.assertFalse((self.game_dir / "MoonlitHarbor.exe").exists())

    @step
    def test_5_settings_change_at_once(self):
        page = self.page
        page.click("[data-action=open-settings]")
        page.wait_shown(SETTINGS)
        speeds = [text for _, text in page.options("select[data-setting=speed]")]
        self.assertEqual(speeds[:4], ["No limit", "0.5 MB/s", "1 MB/s", "2 MB/s"])
        page.choose("select[data-setting=speed]", "0")
        wait_for(lambda: self.settings_now()["downloadLimit"] == 0, what="no limit")

        page.click("[data-action=change-library]")
        page.wait_text("[data-testid=library-folder]", "Chosen")
        self.assertEqual(self.settings_now()["libraryDir"], str(self.profile.chosen))

        japanese = strings("ja")
        page.choose("select[data-setting=language]", "ja")
        page.wait_language("ja")
        page.wait_text(SETTINGS, japanese["settings.title"])
        page.wait_text(SETTINGS, japanese["settings.libraryFolder"])
        self.assertNotIn("Game library folder", page.text(SETTINGS))
        self.assertEqual(page.storage("ag.lang"), "ja")
        page.choose("select[data-setting=language]", index=0)  # automatic
        page.wait_language("en")
        page.wait_text(SETTINGS, "Game library folder")
        self.assertIsNone(page.storage("ag.lang"))

        page.click("[data-action=copy-diagnostics]")
        wait_for(lambda: clipboard_text().startswith("Corvane "), what="the diagnostics copied")
        page.click("[data-action=close-settings]")
        page.wait_gone(SETTINGS)

    @step
    def test_6_failures_show_where_the_player_looks(self):
        page = self.page
        server.control("/__dev/plan", {"refuse": {"status": 503, "error": "maintenance"}})
        try:
            page.click("[data-action=install]")
            # The members area's refusal is the game's failure, in place of the
            # note, with a way to try again.
            page.wait_text("[data-testid=failure]",
                           "Download interrupted. Check your connection and try again.", 15)
            self.assertFalse(page.exists("[data-action=install-confirm]"))
            # Its details go to the clipboard as the panel says, the raw
            # error first, and only then does the button say so.
            page.click("[data-action=details]")
            page.wait_shown(".panel-error")
            shown = page.text(".panel-error")
            page.click("[data-action=details-copy]")
            page.wait_text("[data-action=details-copy]", "Copied")
            copied = clipboard_text()
            self.assertTrue(copied.startswith("Error: error."), copied[:200])
            self.assertEqual(copied.split("\n")[1], shown)
            page.click("[data-action=details]")
        finally:
            server.control("/__dev/plan", {})
        page.click("[data-action=retry]")
        page.wait_shown("[data-action=install-confirm]")
        page.wait_gone("[data-testid=failure]")
        page.click("[data-action=install-cancel]")
        page.wait_gone("[data-action=install-confirm]")

        # Signed out, the gate is back until the player says "Not now".
        page.click("[data-action=open-settings]")
        page.click("[data-action=sign-out]")
        page.wait_shown(GATE)
        page.click("[data-action=gate-later]")
        page.wait_gone(GATE)
        if page.shown(SETTINGS):
            page.click("[data-action=close-settings]")
        page.wait_text(ACCOUNT, "Not signed in")

        server.control("/__dev/account", {
            "profile": PLAYER, "answers": {"/api/launcher/token": {"status": 500, "reason": "down"}}})
        try:
            page.click("[data-action=account-sign-in]")
            page.wait_shown(TOAST, 20)
        finally:
            server.control("/__dev/account", {"profile": PLAYER})
        self.assertEqual(page.attribute(TOAST, "role"), "alert")
        shown = page.text(TOAST)
        page.click("[data-action=toast-copy]")
        copied = wait_for(lambda: (lambda text: text.startswith("Error: ") and text)(
            clipboard_text()), what="the details on the clipboard")
        raw, display, blank = copied.split("\n")[:3]
        self.assertIn(display, shown)
        self.assertEqual(blank, "")
        self.assertIn("Corvane", copied)  # the diagnostics follow
        wait_for(lambda: raw[len("Error: "):] in self.profile.log(), what="the toast in the log")
        page.click("[data-action=toast-dismiss]")
        page.wait_gone(TOAST)


LANGUAGES = ["en", "de", "ja", "ru"]


class Screenshots(unittest.TestCase):
    """The main screens in English, German, Japanese and Russian, for people to
    look at: cut texts, overlaps and missing glyphs show only there."""

    def setUp(self):
        server.control("/__dev/account", {"profile": PLAYER})
        server.control("/__dev/plan", {})
        self.profile = PlayerProfile(server)
        self.window, self.page = open_window(self.profile)
        self.folder = output_folder()

    def tearDown(self):
        self.window.quit()
        end_games(self.profile)
        self.profile.remove()

    def shoot(self, screen, arrange):
        """The screen in each language: page storage set, the page started
        again, the screen arranged, then pictured."""
        for code in LANGUAGES:
            self.page.set_language(code)
            arrange()
            self.picture(screen, code)

    def picture(self, screen, code):
        self.window.driver.execute_async_script(
            "const done = arguments[0]; document.fonts.ready.then(() => done(true));")
        wait_for(lambda: self.page.js("return [...document.images].every((i) => i.complete);"),
                 what="the art to load")
        wait_a_frame(self.window.driver)
        path = self.folder / code / f"{screen}.png"
        path.parent.mkdir(parents=True, exist_ok=True)
        self.assertTrue(save_screenshot(self.window.driver, path), path)

    @keeps_evidence
    def test_the_main_screens_in_four_languages(self):
        page = self.page
        self.shoot("gate", lambda: page.wait_shown(GATE))
        sign_in(page)
        self.shoot("game-not-installed",
                   lambda: page.wait_stage("not-installed", "moonlit-harbor"))

        def install_prompt():
            page.wait_stage("not-installed", "moonlit-harbor")
            page.click("[data-action=install]")
            page.wait_shown("[data-action=install-confirm]")
        self.shoot("install-prompt", install_prompt)

        # A page started again would have to measure the speed anew: the
        # language changes in the settings while the download runs.
        self.assertEqual(self.window.invoke("set_download_limit", {"value": 250_000})[0], "ok")
        page.click("[data-action=install-confirm]")
        for code in LANGUAGES:
            page.click("[data-action=open-settings]")
            page.choose("select[data-setting=language]", code)
            page.wait_language(code)
            page.click("[data-action=close-settings]")
            page.wait_gone(SETTINGS)
            page.wait_shown("[data-testid=speed]", 20)
            page.wait_shown("[data-testid=time-left]")
            self.picture("downloading", code)
        self.window.invoke("set_download_limit", {"value": 0})
        wait_for(lambda: self.window.invoke("current_job") == ("ok", None), 90, "the install")

        self.shoot("game-installed", lambda: page.wait_stage("healthy", "moonlit-harbor", 15))

        def settings():
            page.click("[data-action=open-settings]")
            page.wait_shown(SETTINGS)
        self.shoot("settings", settings)

        def all_games():
            page.click("[data-action=browse-all]")
            page.wait_shown('[data-tile="hollow-signal"]')
        self.shoot("all-games", all_games)

        # A game that cannot be started: its toast names the folder.
        scan = self.window.invoke("scan_installs", {"steamAppIds": []})[1]
        exe = Path(scan["games"][0]["dir"]) / "MoonlitHarbor.exe"
        exe.chmod(0o644)

        def play_failure():
            page.wait_stage("healthy", "moonlit-harbor")
            page.click(PLAY)
            page.wait_shown(TOAST)
            self.assertTrue(page.exists("[data-action=toast-open-folder]"))
        self.shoot("toast", play_failure)


class PageProgress(unittest.TestCase):
    """Progress events as the page takes them: in place while a download runs,
    and ten thousand of them leave the page as big as a hundred did."""

    # Batches of events, each followed by a drawn frame: the page rebuilds once
    # per frame at most, so each batch is one rebuild, and the payloads of a batch
    # alternate between phases (a rebuild each) and downloads in a row
    # (updated in place).
    FEED = """const [count, perFrame, done] = arguments;
    const phases = ["checking", "downloading", "downloading", "preparing"];
    const total = 50000000;
    const frame = () => new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
    (async () => {
      for (let i = 0; i < count; i++) {
        window.__corvaneEvent("job-progress", {
          game: "moonlit-harbor", kind: "install", dir: "/nowhere/MoonlitHarbor",
          phase: phases[i % phases.length], done: (i * 7919) % total, total, paused: false});
        if (i % perFrame === perFrame - 1) await frame();
      }
      window.__corvaneEvent("job-progress", null);
      await frame();
      done(true);
    })();"""

    def setUp(self):
        server.control("/__dev/account", {"profile": PLAYER})
        self.profile = PlayerProfile(server)
        self.window, self.page = open_window(self.profile)

    def tearDown(self):
        self.window.quit()
        self.profile.remove()

    def feed(self, count, per_frame):
        for start in range(0, count, 1000):
            self.window.driver.execute_async_script(self.FEED, min(1000, count - start), per_frame)

    def settled_memory(self):
        """The smallest of several readings once the page is idle, so that
        collected garbage does not count."""
        time.sleep(5)  # the script engine's collector runs on a timer
        readings = []
        for _ in range(6):
            readings.append(page_memory_kib(self.profile.home))
            time.sleep(0.5)
        return min(readings)

    @keeps_evidence
    def test_downloads_in_a_row_update_the_progress_in_place(self):
        page = self.page
        page.click("[data-action=gate-later]")
        page.wait_stage("not-installed", "moonlit-harbor")

        def progress(phase, done):
            page.js("""window.__corvaneEvent("job-progress", {game: "moonlit-harbor",
              kind: "install", dir: "/nowhere/MoonlitHarbor", phase: arguments[0],
              done: arguments[1], total: 4000000, paused: false});""", phase, done)
            wait_a_frame(self.window.driver)
            return page.js("const p = document.querySelector('[data-testid=progress]');"
                           "p.dataset.seen = p.dataset.seen || String(Math.random());"
                           "return [p.dataset.seen, p.querySelector('[role=progressbar]')"
                           ".getAttribute('aria-valuenow')];")

        first = progress("downloading", 1_000_000)
        second = progress("downloading", 3_000_000)
        self.assertEqual(first[0], second[0], "the same progress element")
        self.assertNotEqual(first[1], second[1])
        self.assertNotEqual(progress("installing", 4_000_000)[0], second[0])
        page.js('window.__corvaneEvent("job-progress", null);')
        page.wait_gone(PROGRESS)

    @keeps_evidence
    def test_the_page_gives_back_what_progress_events_took(self):
        page = self.page
        # The animated background's drawing buffers come and go by tens of
        # megabytes; without it what remains is the page's own.
        page.js("localStorage.setItem('ag.motion', 'off');")
        page.reload()
        page.click("[data-action=gate-later]")
        page.wait_stage("not-installed", "moonlit-harbor")
        # The script engine compiles the rebuild's code in tiers as it grows
        # hot, and keeps what it compiled: a warm-up first, so that the
        # readings compare what the page holds, not what the engine learnt.
        # After one round the engine has been seen still growing its own
        # heap by a tenth; after two it holds steady, so the first reading is
        # taken in the state the second one is.
        for _ in range(2):
            self.feed(10_000, per_frame=100)
            page.wait_gone(PROGRESS)
            # A rebuild after each of them: what caches the drawing keeps is
            # full before the first reading.
            self.feed(100, per_frame=1)
            page.wait_gone(PROGRESS)
        nodes, memory = page.node_count(), self.settled_memory()
        self.assertGreater(memory, 0)

        started = time.monotonic()
        self.feed(10_000, per_frame=100)
        page.wait_gone(PROGRESS)
        fed = time.monotonic() - started
        after_nodes, after_memory = page.node_count(), self.settled_memory()
        print(f"10,000 events in {fed:.1f} s; page memory {memory} KiB after 100, "
              f"{after_memory} KiB after 10,000; {nodes} -> {after_nodes} elements")
        self.assertEqual(after_nodes, nodes)
        self.assertLess(after_memory, memory * 1.10)


if __name__ == "__main__":
    unittest.main(verbosity=2)
