// When a window focus should rescan the library and when it should refresh
// everything else. Pure, so the throttle is tested without a window.

export const RESCAN_GAP_MS = 5_000;
export const FULL_REFRESH_GAP_MS = 10 * 60_000;

export interface FocusClock {
  lastRescan: number;
  lastFull: number;
}

export interface FocusActions {
  rescan: boolean;
  full: boolean;
}

/** Start-up counts as a full refresh; no focus has rescanned yet. */
export function startClock(now: number): FocusClock {
  return { lastRescan: Number.NEGATIVE_INFINITY, lastFull: now };
}

/** Decides what this focus does and moves the clock for what it will do. */
export function onFocus(clock: FocusClock, now: number): FocusActions {
  const rescan = now - clock.lastRescan > RESCAN_GAP_MS;
  const full = now - clock.lastFull > FULL_REFRESH_GAP_MS;
  if (rescan) clock.lastRescan = now;
  if (full) clock.lastFull = now;
  return { rescan, full };
}
