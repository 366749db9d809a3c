// The launcher's own update: checking the feed, preparing the installer ahead
// of time, and installing (which ends this launcher and restarts the new one).
import { invoke, log, rawError, updatesThroughPackage } from "./bridge";
import { showToast } from "./frame/toast";
import { t } from "./i18n/texts";
import type { JobProgress, LauncherOffer } from "./model";
import { rescan } from "./refresh";
import { state, update } from "./state";
import { autoUpdateOn } from "./storage";

function working(): boolean {
  return state.launcherUpdating !== null;
}

/** Idle after a fresh scan: no job, no game action being prepared, no game running. */
async function launcherIdle(): Promise<boolean> {
  await rescan();
  let job: JobProgress | null = null;
  try {
    job = await invoke<JobProgress | null>("current_job");
  } catch {
    job = null;
  }
  return !job && !state.job && !state.busy && !state.scan.games.some((game) => game.running);
}

/** Asks the feed for the launcher's update and shows the answer. */
async function askLauncherUpdate(): Promise<LauncherOffer | null> {
  let offer: LauncherOffer | null;
  try {
    offer = await invoke<LauncherOffer | null>("launcher_update");
  } catch {
    offer = null;
  }
  update(() => {
    if (offer?.version !== state.launcherUpdate?.version) state.launcherReady = false;
    state.launcherUpdate = offer;
  });
  return offer;
}

async function followLauncherUpdate(offer: LauncherOffer | null, atStartup: boolean): Promise<void> {
  // Through the package manager nothing installs by itself: the title bar points to the download page.
  if (updatesThroughPackage()) return;
  if (!offer?.automatic || !autoUpdateOn() || state.launcherReady || working()) return;
  if (atStartup && (await launcherIdle())) await installLauncherUpdate(true);
  else await prepareLauncherUpdate();
}

export async function checkLauncherUpdate(atStartup = false): Promise<void> {
  if (working()) return;
  await followLauncherUpdate(await askLauncherUpdate(), atStartup);
}

/** The check at start-up: done once the answer shows; an update it then prepares or installs goes on. */
export async function checkLauncherUpdateAtStartup(): Promise<void> {
  if (working()) return;
  void followLauncherUpdate(await askLauncherUpdate(), true);
}

export async function prepareLauncherUpdate(): Promise<void> {
  update(() => (state.launcherUpdating = { done: 0, total: 0 }));
  try {
    await invoke("prepare_launcher_update");
    update(() => (state.launcherReady = true));
  } catch (error) {
    log(`preparing the launcher update failed: ${rawError(error)}`);
  } finally {
    update(() => (state.launcherUpdating = null));
  }
}

export async function installLauncherUpdate(automatic: boolean): Promise<void> {
  update(() => (state.launcherUpdating = { done: 0, total: 0 }));
  try {
    await invoke("install_launcher_update", { automatic });
    update(() => (state.launcherUpdating = "restarting"));
  } catch (error) {
    update(() => (state.launcherUpdating = null));
    if (automatic) {
      log(`installing the launcher update by itself failed: ${rawError(error)}`);
      update(() => {
        if (state.launcherUpdate) state.launcherUpdate = { ...state.launcherUpdate, automatic: false };
      });
    } else {
      showToast(error, { link: { label: t("toast.downloadPage"), url: state.content.downloadPage } });
    }
  }
}

/** Download progress of the installer, while preparing or installing. */
export function onLauncherUpdateProgress(payload: unknown): void {
  const progress = payload as { done?: unknown; total?: unknown } | null;
  if (state.launcherUpdating === null || state.launcherUpdating === "restarting") return;
  const done = Number(progress?.done);
  const total = Number(progress?.total);
  if (!Number.isFinite(done) || !Number.isFinite(total)) return;
  update(() => (state.launcherUpdating = { done, total }));
}

/** The whole-number percentage shown on the title-bar button; 0 while the size is unknown. */
export function updatePercent(done: number, total: number): number {
  return total > 0 ? Math.floor((done * 100) / total) : 0;
}
