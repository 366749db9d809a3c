// Start-up in the order the launcher expects, then the handlers that keep the page current.
import { invoke, launcherPlatform, launcherVersion, listen } from "./bridge";
import { findGame } from "./content";
import { installMotionPause } from "./frame/background";
import { paintingOf } from "./frame/particles";
import { installSoundHandler } from "./frame/sounds";
import { onLauncherOutdated } from "./frame/toast";
import { firstFramePainted } from "./first-frame";
import { onFocus, startClock } from "./focus-clock";
import { installGlobalHandlers } from "./global-handlers";
import { applyLanguage, usePlatform } from "./i18n/texts";
import { checkLauncherUpdate, checkLauncherUpdateAtStartup, onLauncherUpdateProgress } from "./launcher-update";
import type { JobProgress } from "./model";
import { loadContent, refreshAccount, refreshNews, rescan, selectLinkedGame, syncContent } from "./refresh";
import { render } from "./render";
import { installStageHandlers } from "./stage/keys";
import { layoutStage } from "./stage/layout";
import { loadPlayed, onPlayed } from "./stage/played";
import { onJobProgress } from "./stage/progress";
import { holdRebuildsWhilePressed, setRenderer, state, update } from "./state";
import { gamePref, shortcutsPref } from "./storage";

function loadVersion(): void {
  const version = launcherVersion();
  if (version) update(() => (state.launcherVersion = version));
}

async function takePendingGame(): Promise<void> {
  try {
    const slug = await invoke<string | null>("take_pending_game");
    if (slug) selectLinkedGame(slug);
  } catch {
    // Nothing was pending.
  }
}

async function showCurrentJob(): Promise<void> {
  try {
    onJobProgress(await invoke<JobProgress | null>("current_job"));
  } catch {
    // No job to show.
  }
}

/** The shell says how it paints the page after each load and whenever that changes. */
function followPainting(message: unknown): void {
  const painting = paintingOf(message);
  if (!painting) return;
  // What the window said last, where the window tests read it.
  document.documentElement.dataset.painting = painting;
  if (painting !== state.painting) update(() => (state.painting = painting));
}

function installFocusRefresh(): void {
  const clock = startClock(Date.now());
  window.addEventListener("focus", () => {
    const due = onFocus(clock, Date.now());
    if (due.rescan) void rescan();
    if (due.full) {
      void refreshAccount();
      void refreshNews();
      void syncContent();
      void checkLauncherUpdate();
    }
  });
}

function start(): void {
  const root = document.getElementById("app");
  if (!root) return;
  usePlatform(launcherPlatform());
  applyLanguage();
  const remembered = gamePref();
  if (remembered && findGame(state.content, remembered)) state.selected = remembered;
  state.shortcuts = shortcutsPref();
  onLauncherOutdated(() => void checkLauncherUpdate());

  setRenderer(() => render(root));
  holdRebuildsWhilePressed();
  render(root);
  loadVersion();
  const painted = firstFramePainted();
  listen("launcher-update-progress", onLauncherUpdateProgress);
  listen<string>("open-game", (slug) => selectLinkedGame(String(slug)));
  listen("game-exited", () => void rescan());
  listen<JobProgress | null>("job-progress", onJobProgress);
  listen("time-played-changed", onPlayed);
  listen("painting", followPainting);
  const startup = [
    painted.then(checkLauncherUpdateAtStartup),
    loadContent(painted),
    rescan(),
    refreshAccount(painted),
    painted.then(refreshNews),
    takePendingGame(),
    showCurrentJob(),
    loadPlayed(),
  ];
  // Marks the end of start-up, which the window tests wait for: after it the
  // page changes only when something happens.
  void Promise.allSettled(startup).then(() => (document.body.dataset.ready = "true"));
  installGlobalHandlers();
  installStageHandlers();
  // Button widths decide whether the news fits beside the stage's actions.
  window.addEventListener("resize", () => layoutStage());
  document.fonts?.addEventListener("loadingdone", () => layoutStage());
  installMotionPause();
  installSoundHandler();
  installFocusRefresh();
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
else start();
