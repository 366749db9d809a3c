// The one frame every game action runs in: one action at a time, its failure
// kept for the game with a way to try again, the library looked at afresh after.
import { log, rawError } from "../bridge";
import { rawForLog } from "../errors";
import { noticeOutdated } from "../frame/toast";
import { refreshOffers, rescan } from "../refresh";
import { state, update } from "../state";

export type ActionKind = "install" | "update" | "switch" | "repair" | "verify" | "restore" | "uninstall";

export interface GameAction<T> {
  slug: string;
  kind: ActionKind;
  /** The folder the action is about, once there is one. */
  dir: string | null;
  run: () => Promise<T>;
  /** What a "done" answer changes beyond forgetting the offer and the check. */
  done?: (answer: T) => void;
  retry: () => void;
}

/** Neither a prompt is being prepared nor a job runs. */
export function idle(): boolean {
  return !state.busy && state.job === null;
}

/** Marks the game's failure; the player sees it in place of the note. */
export function fail(slug: string, error: unknown, retry: (() => void) | null, dir: string | null): void {
  const raw = rawError(error);
  log(rawForLog(raw));
  noticeOutdated(raw);
  update(() => {
    state.jobFailures[slug] = { raw, retry, dir };
  });
}

/** Closes what an action replaces and claims the busy flag. */
export function begin(slug: string): void {
  update(() => {
    state.busy = true;
    delete state.jobFailures[slug];
    state.manageOpen = false;
    state.installPrompt = null;
    state.switchPrompt = null;
  });
}

function finished(answer: unknown): boolean {
  if (typeof answer !== "object" || answer === null || !("result" in answer)) return true;
  return (answer as { result: unknown }).result === "done";
}

export async function runGameAction<T>(action: GameAction<T>): Promise<void> {
  if (!idle()) return;
  begin(action.slug);
  try {
    const answer = await action.run();
    if (finished(answer)) {
      update(() => {
        // A check changes no files, so the offer and its own result stay.
        if (action.kind !== "verify") {
          delete state.offers[action.slug];
          if (action.dir) delete state.verified[action.dir];
        }
        action.done?.(answer);
      });
    }
  } catch (error) {
    fail(action.slug, error, action.retry, action.dir);
  } finally {
    update(() => {
      state.busy = false;
      state.job = null;
      if (action.kind === "restore" && action.dir) delete state.verified[action.dir];
    });
  }
  // A check only adds its result; everything else may have changed the library.
  if (action.kind === "verify") return;
  await rescan();
  await refreshOffers();
}
