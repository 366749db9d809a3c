"""The player the page tests play: an account on the development server, a
home of their own, the launcher window they use, and what is kept when a
test fails."""
import functools
import os
import signal
from pathlib import Path

from launcher_window import LauncherWindow, Profile, processes_of_profile, save_screenshot
from page import Page

HERE = Path(__file__).resolve().parent

# The account the development server signs the player in to.
PLAYER = {
    "edition": "base",
    "membership": "Patron",
    "username": "Mira Quill",
    "games": {"moonlit-harbor": {"editions": ["base"], "tester": False},
              "ember-tide": {"editions": ["base"], "tester": False}},
}


class PlayerProfile(Profile):
    """A fresh home whose opener records what it is given and signs in through
    the stand-in browser, and whose folder picker answers a folder of its own."""

    def __init__(self, server):
        super().__init__(server)
        self.chosen = self.home / "Chosen"
        self.chosen.mkdir()
        self.opened = self.home / "opened.txt"
        self.env.update({
            "CORVANE_OPEN_WITH": str(HERE / "open_with.sh"),
            "CORVANE_TEST_OPENED": str(self.opened),
            "CORVANE_TEST_BROWSER": os.environ["CORVANE_TEST_BROWSER"],
            "CORVANE_PICK_FOLDER": str(self.chosen),
        })
        # The run's keyring is shared by every profile: a session that an
        # earlier test left signed in would skip the welcome gate.
        self.run("call", "sign_out", timeout=30)


def opened(profile):
    return profile.opened.read_text().splitlines() if profile.opened.exists() else []


def game_processes(profile):
    """Ids of the games the launcher started for this profile."""
    found = []
    for entry in processes_of_profile(profile.home):
        try:
            exe = os.readlink(entry / "exe")
        except OSError:
            continue
        if exe.startswith(str(profile.home)) and exe.endswith(".exe"):
            found.append(int(entry.name))
    return found


def end_games(profile):
    for pid in game_processes(profile):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def open_window(profile):
    window = LauncherWindow(profile)
    window.driver.set_script_timeout(120)
    page = Page(window.driver)
    page.watch_errors()
    return window, page


def sign_in(page):
    page.click("[data-action=sign-in]")
    page.wait_gone("[data-testid=gate]", 20)
    page.wait_text("[data-testid=account]", PLAYER["username"])


def keeps_evidence(method):
    """A test that leaves a screenshot and the launcher's log when it fails."""
    @functools.wraps(method)
    def run(self):
        try:
            method(self)
        except Exception:
            keep_evidence(self.window, self.profile, method.__name__)
            raise
    return run


def step(method):
    """A step of a play-through: skipped once an earlier step failed, since
    it starts from where that one should have left the launcher."""
    checked = keeps_evidence(method)

    @functools.wraps(method)
    def run(self):
        cls = type(self)
        if cls.failed:
            self.skipTest(f"{cls.failed} failed")
        try:
            checked(self)
        except Exception:
            cls.failed = method.__name__
            raise
    return run


def keep_evidence(window, profile, name):
    """What the player saw when a step failed, and what the launcher logged."""
    folder = output_folder() / "failed"
    folder.mkdir(parents=True, exist_ok=True)
    try:
        save_screenshot(window.driver, folder / f"{name}.png")
        print(f"--- {name}: the page's errors: {Page(window.driver).errors()}")
    except Exception as problem:  # the window may be what failed
        print(f"no screenshot of {name}: {problem}")
    print(f"--- {name}: opened {opened(profile)}\n--- the launcher's log:\n{profile.log()}")


def output_folder():
    """Where screenshots go: CORVANE_SCREENSHOT_DIR, else "screenshots" in the
    build folder of the launcher under test ("build/{preset}/src/corvane")."""
    given = os.environ.get("CORVANE_SCREENSHOT_DIR")
    if given:
        return Path(given)
    return Path(os.environ["CORVANE_EXE"]).resolve().parents[1] / "screenshots"
