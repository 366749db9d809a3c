"""The stage and the side bar's account line in every language, at the
smallest window and across the widths where the stage's main column and the
news share the room: no control of the stage covers another and no label is
cut short. One window goes through every language and width, with the widest
rows the stage has: Play, "Sign in to update" or "Get latest build", the
Steam copy's button and Manage."""
import json
import unittest

from launcher_window import DevServer
from player import PlayerProfile, keeps_evidence, open_window

# A member whose account does not have the base edition the copy is: the
# copy is brought up to date only through "Get latest build".
WITHOUT_BASE = {
    "edition": None,
    "membership": "Patron",
    "username": "Mira Quill",
    "games": {"moonlit-harbor": {"editions": [], "tester": False}},
}

# The members area's sign-in page without its "Connect": the sign-in waits.
HELD_SIGN_IN = {"/launcher/authorize": {"status": 200, "body": "Waiting for the player."}}

LANGUAGES = ["en", "fr", "it", "de", "es-ES", "es-419", "pt-BR", "pt-PT", "pl", "tr", "ru",
             "ja", "ko", "zh-Hans", "zh-Hant"]
# The smallest window, then every 8 px from where the news first fits beside
# the widest rows to where it has room to spare.
WIDTHS = [1024, *range(1248, 1352, 8)]
HEIGHT = 760

STAGE, ACCOUNT = "[data-testid=stage]", "[data-testid=account]"

# Once the window has its new width and the stage has measured its row in the
# frames after, what is wrong with the stage and the account block: pairs of
# controls that cover each other (the news panel counts as one), and texts
# that run past the box that shows them or are cut at its edge.
PROBLEMS_AT = """const [width, done] = arguments;
const frame = () => new Promise((drawn) => requestAnimationFrame(drawn));
(async () => {
  while (window.innerWidth !== width) await frame();
  await frame();
  await frame();
  done(problems());
})();

function problems() {
  const stage = document.querySelector("[data-testid=stage]");
  const account = document.querySelector("[data-testid=account]");
  const shown = (el) => {
    const box = el.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && getComputedStyle(el).visibility !== "hidden";
  };
  const named = (el) => el.dataset.action || el.className || el.tagName;
  const faults = [];

  const news = stage.querySelector(".stage-news");
  const controls = [...stage.querySelectorAll("button, a, select, input")]
    .filter((el) => shown(el) && !(news && news.contains(el)));
  if (news && shown(news)) controls.push(news);
  for (let i = 0; i < controls.length; i++) {
    for (let j = i + 1; j < controls.length; j++) {
      const [a, b] = [controls[i], controls[j]];
      if (a.contains(b) || b.contains(a)) continue;
      const [p, q] = [a.getBoundingClientRect(), b.getBoundingClientRect()];
      const across = Math.min(p.right, q.right) - Math.max(p.left, q.left);
      const down = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
      if (across > 0.5 && down > 0.5) faults.push(`${named(a)} covers ${named(b)} by ${across.toFixed(1)} px`);
    }
  }

  for (const el of [...stage.querySelectorAll("*"), ...account.querySelectorAll("*")]) {
    const texts = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
    if (texts.length === 0 || !shown(el)) continue;
    const style = getComputedStyle(el);
    const box = el.getBoundingClientRect();
    const left = box.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
    const right = box.right - parseFloat(style.borderRightWidth) - parseFloat(style.paddingRight);
    const clipped = style.overflowX !== "visible" && el.scrollWidth > el.clientWidth;
    let spill = 0;
    for (const node of texts) {
      const range = document.createRange();
      range.selectNodeContents(node);
      const line = range.getBoundingClientRect();
      spill = Math.max(spill, line.right - right, left - line.left);
    }
    if (clipped || spill > 0.05) {
      faults.push(`"${el.textContent.trim()}" (${named(el)}) cut: ${spill.toFixed(2)} px past its box`);
    }
  }
  return faults;
}"""


def make_game(folder, label):
    """A copy of Moonlit Harbor as its build leaves it: the program, and the
    build information in its data folder."""
    meta = folder / "MoonlitHarbor_Data" / "StreamingAssets" / "Meta"
    meta.mkdir(parents=True)
    (meta / "build-metadata.json").write_text(json.dumps({
        "Variant": "MoonlitHarbor", "NumericVersion": label[:-1], "DisplayLabel": label,
        "Channel": "Base", "BuildScope": "Complete"}))
    (folder / "MoonlitHarbor.exe").write_bytes(b"MZ")


def make_steam_copy(home):
    """The game installed by Steam, as Steam's own files name it."""
    steamapps = home / ".steam" / "steam" / "steamapps"
    make_game(steamapps / "common" / "Moonlit Harbor", "0.0.5.1b")
    (steamapps / "appmanifest_4100010.acf").write_text(
        '"AppState"\n{\n\t"appid"\t\t"4100010"\n\t"installdir"\t\t"Moonlit Harbor"\n}\n')


server = None


def setUpModule():
    global server
    server = DevServer()


def tearDownModule():
    server.stop()


class StageLayout(unittest.TestCase):
    def setUp(self):
        server.control("/__dev/account", {"profile": WITHOUT_BASE, "answers": HELD_SIGN_IN})
        self.profile = PlayerProfile(server)
        # An older copy than the public release, located by hand: the folder
        # picker answers the profile's chosen folder.
        make_game(self.profile.chosen, "0.0.5.0b")
        located = self.profile.run("call", "locate_game", '{"title": "x"}', timeout=30)
        self.assertEqual(located.returncode, 0, located.stderr)
        make_steam_copy(self.profile.home)
        self.window, self.page = open_window(self.profile)

    def tearDown(self):
        self.window.quit()
        self.profile.remove()

    def in_language(self, code):
        page = self.page
        page.click("[data-action=open-settings]")
        page.choose("select[data-setting=language]", code)
        page.wait_language(code)
        page.click("[data-action=close-settings]")
        page.wait_gone("[data-testid=settings]")

    def problems_at(self, width):
        driver = self.window.driver
        driver.set_window_size(width, HEIGHT)
        return driver.execute_async_script(PROBLEMS_AT, width)

    def problems_everywhere(self, row):
        """Every language at every width, with the row's action in the stage."""
        found = []
        for code in LANGUAGES:
            self.in_language(code)
            self.assertTrue(self.page.shown(f"{STAGE} [data-action={row}]"), code)
            for width in WIDTHS:
                found += [f"{code} at {width} px: {problem}" for problem in self.problems_at(width)]
        return found

    @keeps_evidence
    def test_every_language_fits_the_stage_and_the_account_line(self):
        page = self.page
        page.click("[data-action=gate-later]")
        page.wait_stage("healthy", "moonlit-harbor")
        page.wait_shown(f"{STAGE} [data-action=play-on-steam]")

        # Signed out, while a sign-in waits for the browser.
        page.click("[data-action=account-sign-in]")
        page.wait_shown("[data-action=account-cancel-sign-in]")
        found = self.problems_everywhere("sign-in-to-update")
        page.click("[data-action=account-cancel-sign-in]")
        page.wait_shown("[data-action=account-sign-in]")

        server.control("/__dev/account", {"profile": WITHOUT_BASE})
        page.click("[data-action=account-sign-in]")
        page.wait_text(ACCOUNT, WITHOUT_BASE["username"], 20)
        page.wait_shown(f"{STAGE} [data-action=get-latest]")
        found += self.problems_everywhere("get-latest")
        self.assertFalse(found, "\n" + "\n".join(found))


if __name__ == "__main__":
    unittest.main(verbosity=2)
