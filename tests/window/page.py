"""The page as a player meets it: controls found by their test selectors,
pressed with real pointer events, and waits on what the page shows.

The page rebuilds its whole tree after each change, so an element found a
moment ago may be gone: every helper looks the element up again and retries
until it can act or the time is up."""
import json
import os
import subprocess
import sys

from selenium.common.exceptions import (ElementClickInterceptedException,
                                        ElementNotInteractableException,
                                        NoSuchElementException,
                                        StaleElementReferenceException)
from selenium.webdriver.common.by import By
from selenium.webdriver.support.select import Select

from launcher_window import wait_for, wait_started

GONE = (StaleElementReferenceException, NoSuchElementException,
        ElementNotInteractableException, ElementClickInterceptedException)

# Whether the element is what a pointer at its middle would press: on the
# screen, not covered by something else (scrolled to first, if need be).
REACHABLE = """const element = document.querySelector(arguments[0]);
if (!element) return false;
element.scrollIntoView({block: "nearest", inline: "nearest"});
const box = element.getBoundingClientRect();
const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
return hit !== null && (hit === element || element.contains(hit));"""

# How long ago, in milliseconds, elements were last put in or taken out: a
# press while the page replaces its tree can land on a control that is gone
# before the click completes. Text updated in place does not count.
SINCE_REBUILD = """if (window.__e2eRebuilt === undefined) {
  window.__e2eRebuilt = 0;
  const elements = (nodes) => [...nodes].some((node) => node.nodeType === Node.ELEMENT_NODE);
  new MutationObserver((records) => {
    if (records.some((r) => elements(r.addedNodes) || elements(r.removedNodes))) {
      window.__e2eRebuilt = performance.now();
    }
  }).observe(document, {subtree: true, childList: true});
}
return performance.now() - window.__e2eRebuilt;"""

# Whether the element, or a part around it, is still moving in: a drawer that
# slides in carries its buttons with it, and a press aimed at where a button
# was a moment ago lands beside it. Endless animations (the background) and
# ones elsewhere on the page do not count.
STILL = """const element = document.querySelector(arguments[0]);
if (!element) return false;
return !document.getAnimations().some((animation) => {
  const target = animation.effect && animation.effect.target;
  return animation.playState === "running" && target instanceof Element
    && target.contains(element) && animation.effect.getComputedTiming().endTime !== Infinity;
});"""

# Whether an element takes up room on the screen, the way a player would see it.
SHOWN = """const element = document.querySelector(arguments[0]);
if (!element) return false;
const box = element.getBoundingClientRect();
const style = getComputedStyle(element);
return box.width > 0 && box.height > 0 && style.visibility !== "hidden" && !element.hidden;"""


class Page:
    def __init__(self, driver):
        self.driver = driver

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def exists(self, selector):
        return self.js("return document.querySelector(arguments[0]) !== null;", selector)

    def shown(self, selector):
        return self.js(SHOWN, selector)

    def text(self, selector):
        """The element's text as shown, or None when it is absent."""
        return self.js("const e = document.querySelector(arguments[0]);"
                       "return e ? e.innerText.trim() : null;", selector)

    def attribute(self, selector, name):
        return self.js("const e = document.querySelector(arguments[0]);"
                       "return e ? e.getAttribute(arguments[1]) : null;", selector, name)

    def enabled(self, selector):
        return self.js("const e = document.querySelector(arguments[0]);"
                       "return !!e && !e.disabled && e.getAttribute('aria-disabled') !== 'true';",
                       selector)

    def settled(self):
        """True once the page has not rebuilt for a few frames."""
        return self.js(SINCE_REBUILD) > 150

    def wait_shown(self, selector, timeout=10):
        wait_for(lambda: self.shown(selector), timeout, f"{selector} to show")

    def wait_gone(self, selector, timeout=10):
        wait_for(lambda: not self.shown(selector), timeout, f"{selector} to go")

    def wait_text(self, selector, part, timeout=10):
        """Waits until the element's text holds `part`; answers the whole text."""
        return wait_for(lambda: part in (self.text(selector) or "") and self.text(selector),
                        timeout, f"{part!r} in {selector} (it shows {self.text(selector)!r})")

    def click(self, selector, timeout=10):
        """A real click, once the control is shown, enabled and not covered."""
        def attempt():
            if not (self.settled() and self.shown(selector) and self.enabled(selector)
                    and self.js(STILL, selector) and self.js(REACHABLE, selector)):
                return False
            try:
                self.driver.find_element(By.CSS_SELECTOR, selector).click()
                return True
            except GONE:
                return False
        wait_for(attempt, timeout, f"{selector} to be pressed")

    def choose(self, selector, value=None, index=None, timeout=10):
        """Picks an option of a <select> by its value or its position."""
        def attempt():
            if not (self.settled() and self.shown(selector) and self.enabled(selector)
                    and self.js(STILL, selector)):
                return False
            try:
                menu = Select(self.driver.find_element(By.CSS_SELECTOR, selector))
                if index is not None:
                    menu.select_by_index(index)
                else:
                    menu.select_by_value(value)
                return True
            except GONE:
                return False
        wait_for(attempt, timeout, f"a choice in {selector}")

    def options(self, selector):
        """[value, text] of each option of a <select>."""
        return self.js("return [...document.querySelector(arguments[0]).options]"
                       ".map((o) => [o.value, o.text.trim()]);", selector)

    def stage(self):
        """(data-stage, data-game) of the stage, or None."""
        return self.js("const s = document.querySelector('[data-testid=stage]');"
                       "return s ? [s.dataset.stage, s.dataset.game] : null;")

    def wait_stage(self, stage, game=None, timeout=10):
        def matches():
            now = self.stage()
            return now and now[0] == stage and (game is None or now[1] == game)
        wait_for(matches, timeout, f"the {stage} stage (it is {self.stage()})")

    def storage(self, key):
        return self.js("return localStorage.getItem(arguments[0]);", key)

    def set_language(self, code):
        """The language from page storage ("ag.lang"; None: automatic), through
        a reload, as at the next start."""
        self.js("if (arguments[0]) localStorage.setItem('ag.lang', arguments[0]);"
                "else localStorage.removeItem('ag.lang');", code)
        self.reload()
        self.wait_language(code or "en")

    def wait_language(self, code):
        """Until the page shows itself in that language (its <html lang>)."""
        wait_for(lambda: self.js("return document.documentElement.lang;") == code,
                 what=f"the page in {code}")

    def reload(self):
        self.driver.refresh()
        wait_started(self.driver)
        self.watch_errors()

    def watch_errors(self):
        """Keeps the page's uncaught errors from now on, for a failure's report."""
        self.js("""if (!window.__e2eErrors) {
          window.__e2eErrors = [];
          addEventListener("error", (e) => window.__e2eErrors.push(String(e.message)));
          addEventListener("unhandledrejection", (e) => window.__e2eErrors.push(String(e.reason)));
        }""")

    def errors(self):
        return self.js("return window.__e2eErrors || [];")

    def node_count(self):
        return self.js("return document.getElementsByTagName('*').length;")


def clipboard_text():
    """The desktop clipboard's text, as another program pasting it would get it."""
    script = ("import gi; gi.require_version('Gtk', '3.0');"
              "from gi.repository import Gtk, Gdk;"
              "print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')")
    answer = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            timeout=10, env=dict(os.environ))
    return answer.stdout


def strings(code):
    """A language's text table from the page's sources."""
    folder = os.environ.get("CORVANE_PAGE_STRINGS") or os.path.join(
        os.path.dirname(__file__), "..", "..", "ui", "src", "strings")
    with open(os.path.join(folder, f"{code}.json"), encoding="utf-8") as table:
        return json.load(table)

