// What each stage button does: the commands of the game actions and prompts.
import { signIn } from "../account-actions";
import { invoke, openUrl, windowControls } from "../bridge";
import { contentLink } from "../content";
import type { Game } from "../content-model";
import { focusAfterRebuild } from "../dom";
import { showToast } from "../frame/toast";
import { t } from "../i18n/texts";
import type {
  GameOffer,
  InstallPrompt,
  InstalledGame,
  JobResult,
  UninstallPrompt,
  VerifyResult,
} from "../model";
import { rescan } from "../refresh";
import { state, update } from "../state";
import { candidatesPref, onPlayPref, setCandidatesPref, setShortcutsPref } from "../storage";
import { accountEditions, candidateLine, rememberCandidate } from "./derive";
import { begin, fail, idle, runGameAction } from "./run";

function rememberCandidateOf(game: string, edition: string, label: string): void {
  setCandidatesPref(rememberCandidate(candidatesPref(), candidateLine(game, edition, label)));
}

/** Prompts are prepared under the busy flag too, so no action starts meanwhile. */
async function preparePrompt<T>(slug: string, dir: string | null, ask: () => Promise<T>, apply: (answer: T) => void, retry: () => void): Promise<void> {
  if (!idle()) return;
  begin(slug);
  try {
    const answer = await ask();
    update(() => apply(answer));
  } catch (error) {
    fail(slug, error, retry, dir);
  } finally {
    update(() => {
      state.busy = false;
    });
  }
}

export function openInstallPrompt(game: Game): Promise<void> {
  const edition = accountEditions(state.account, game.slug)[0] ?? null;
  return preparePrompt(
    game.slug,
    null,
    () => invoke<InstallPrompt>("prepare_install", { game: game.slug, edition }),
    (prompt) => {
      if (prompt.candidate) rememberCandidateOf(prompt.game, prompt.edition, prompt.label);
      state.installPrompt = prompt;
      focusAfterRebuild('[data-action="install-confirm"]');
    },
    () => void openInstallPrompt(game),
  );
}

export async function changeInstallFolder(): Promise<void> {
  try {
    const prompt = await invoke<InstallPrompt | null>("choose_install_dir", { title: t("picker.install") });
    if (prompt) update(() => (state.installPrompt = prompt));
  } catch (error) {
    showToast(error);
  }
}

export function closePrompts(focus: string): void {
  focusAfterRebuild(focus);
  update(() => {
    state.installPrompt = null;
    state.uninstallPrompt = null;
    state.switchPrompt = null;
  });
}

export function setShortcut(which: "desktop" | "startMenu", on: boolean): void {
  update(() => {
    state.shortcuts = { ...state.shortcuts, [which]: on };
  });
  setShortcutsPref(state.shortcuts);
}

export function install(game: Game): Promise<void> {
  const dir = state.installPrompt?.dir ?? null;
  return runGameAction<JobResult>({
    slug: game.slug,
    kind: "install",
    dir,
    run: () => invoke<JobResult>("start_install", { game: game.slug, shortcuts: state.shortcuts }),
    retry: () => void install(game),
  });
}

export function updateGame(game: Game, copy: InstalledGame): Promise<void> {
  return runGameAction<JobResult>({
    slug: game.slug,
    kind: "update",
    dir: copy.dir,
    run: () => invoke<JobResult>("start_update", { game: game.slug, dir: copy.dir, edition: null }),
    retry: () => void updateGame(game, copy),
  });
}

export function repair(game: Game, copy: InstalledGame): Promise<void> {
  return runGameAction<JobResult>({
    slug: game.slug,
    kind: "repair",
    dir: copy.dir,
    run: () => invoke<JobResult>("start_repair", { game: game.slug, dir: copy.dir }),
    retry: () => void repair(game, copy),
  });
}

export function verify(game: Game, copy: InstalledGame): Promise<void> {
  return runGameAction<VerifyResult>({
    slug: game.slug,
    kind: "verify",
    dir: copy.dir,
    run: () => invoke<VerifyResult>("verify_game", { game: game.slug, dir: copy.dir }),
    done: (result) => (state.verified[copy.dir] = result),
    retry: () => void verify(game, copy),
  });
}

export function restore(game: Game, copy: InstalledGame): Promise<void> {
  return runGameAction<null>({
    slug: game.slug,
    kind: "restore",
    dir: copy.dir,
    run: () => invoke<null>("restore_previous", { dir: copy.dir }),
    retry: () => void restore(game, copy),
  });
}

export function openSwitchPrompt(game: Game, copy: InstalledGame, edition: string): Promise<void> {
  const retry = (): void => void openSwitchPrompt(game, copy, edition);
  return preparePrompt(
    game.slug,
    copy.dir,
    async () => {
      const offer = await invoke<GameOffer>("game_offer", { game: game.slug, dir: copy.dir, edition });
      if (!offer.release) throw "error.install.noRelease";
      return offer.release;
    },
    (release) => {
      if (release.status === "candidate") rememberCandidateOf(game.slug, release.edition, release.label);
      state.switchPrompt = { game: game.slug, dir: copy.dir, edition: release.edition, label: release.label };
      focusAfterRebuild('[data-action="switch-confirm"]');
    },
    retry,
  );
}

export function confirmSwitch(game: Game, copy: InstalledGame): Promise<void> {
  const prompt = state.switchPrompt;
  if (!prompt) return Promise.resolve();
  return runGameAction<JobResult>({
    slug: game.slug,
    kind: "switch",
    dir: copy.dir,
    run: () => invoke<JobResult>("start_update", { game: game.slug, dir: copy.dir, edition: prompt.edition }),
    retry: () => void confirmSwitch(game, copy),
  });
}

export function openUninstallPrompt(game: Game, copy: InstalledGame): Promise<void> {
  return preparePrompt(
    game.slug,
    copy.dir,
    () => invoke<UninstallPrompt>("prepare_uninstall", { game: game.slug, dir: copy.dir }),
    (prompt) => {
      state.uninstallPrompt = prompt;
      focusAfterRebuild('[data-action="uninstall-cancel"]');
    },
    () => void openUninstallPrompt(game, copy),
  );
}

export function confirmUninstall(game: Game, copy: InstalledGame): Promise<void> {
  if (!state.uninstallPrompt || !idle()) return Promise.resolve();
  update(() => (state.uninstallPrompt = null));
  const again = async (): Promise<void> => {
    await openUninstallPrompt(game, copy);
    if (state.uninstallPrompt) await confirmUninstall(game, copy);
  };
  return runGameAction<{ kept: number }>({
    slug: game.slug,
    kind: "uninstall",
    dir: copy.dir,
    run: () => invoke<{ kept: number }>("uninstall_game", { game: game.slug, dir: copy.dir }),
    done: (answer) => (state.uninstalled[game.slug] = { kept: answer?.kept ?? 0, dir: copy.dir }),
    retry: () => void again(),
  });
}

// Play ignores a second press shortly after the first, so an eager double
// click starts the game once.
const PLAY_GUARD_MS = 1500;
let lastPlay = -Infinity;

function playGuard(): boolean {
  const now = Date.now();
  if (now - lastPlay < PLAY_GUARD_MS) return false;
  lastPlay = now;
  return true;
}

async function afterPlay(): Promise<void> {
  const onPlay = onPlayPref();
  if (onPlay === "minimize") windowControls.minimize();
  else if (onPlay === "close") windowControls.close();
  await rescan();
}

export async function play(copy: InstalledGame): Promise<void> {
  if (!playGuard()) return;
  try {
    await invoke("play_game", { dir: copy.dir });
  } catch (error) {
    showToast(error, { folder: copy.dir });
    return;
  }
  await afterPlay();
}

export async function playOnSteam(copy: InstalledGame): Promise<void> {
  if (!playGuard() || copy.steamAppId === null) return;
  try {
    await invoke("play_on_steam", { appId: copy.steamAppId });
  } catch (error) {
    showToast(error);
    return;
  }
  await afterPlay();
}

/** A command whose failure is the player's business; `rescanWhen` says when the library may have changed. */
async function simple(command: string, args: object, rescanWhen: "never" | "answered" | "always" = "never"): Promise<void> {
  let answer: unknown;
  try {
    answer = await invoke(command, args);
  } catch (error) {
    showToast(error);
    return;
  }
  if (rescanWhen === "always" || (rescanWhen === "answered" && answer !== null)) await rescan();
}

export const openFolder = (dir: string): Promise<void> => simple("open_folder", { dir });
export const openSaves = (name: string): Promise<void> => simple("open_save_folder", { name });
export const locate = (): Promise<void> => simple("locate_game", { title: t("picker.locate") }, "answered");
export const addFound = (dir: string): Promise<void> => simple("add_found_game", { dir }, "always");
export const dismissFound = (dir: string): Promise<void> => simple("dismiss_found_game", { dir }, "always");

export function pauseJob(paused: boolean): void {
  invoke("pause_job", { paused }).catch((error: unknown) => showToast(error));
}

export function cancelJob(): void {
  invoke("cancel_job").catch((error: unknown) => showToast(error));
}

export function openPatreon(): void {
  const url = contentLink(state.content, "patreon");
  if (url) openUrl(url);
}

export function signInToUpdate(): void {
  void signIn();
}
