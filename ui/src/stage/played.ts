// The line under the game's title: how long the player has played it, and
// when last. A game never played has no line at all.
import { invoke } from "../bridge";
import { formatDate, formatNumber, language, t, tn } from "../i18n/texts";
import type { PlayedTime } from "../model";
import { state, update } from "../state";

export interface Played {
  ms: number;
  /** Seconds since 1970-01-01 UTC. */
  lastPlayed: number;
}

/** Beyond a week, a date says more than "23 days ago". */
const RELATIVE_DAYS = 7;

/** The game's figures over all its variants; null when none of them was played. */
export function playedFor(variants: readonly string[], times: readonly PlayedTime[]): Played | null {
  const own = times.filter((time) => variants.includes(time.variant));
  const ms = own.reduce((sum, time) => sum + time.playedMs, 0);
  if (ms <= 0) return null;
  return { ms, lastPlayed: Math.max(...own.map((time) => time.lastPlayed)) };
}

/** Calendar days from `then` to `now` where the player is; a clock set back counts as today. */
export function daysBetween(then: Date, now: Date): number {
  const day = (d: Date): number => Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
  return Math.max(0, Math.round((day(now) - day(then)) / 86_400_000));
}

/** Whole hours from an hour on, else whole minutes, at least one. */
function duration(ms: number): string {
  const minutes = Math.max(1, Math.floor(ms / 60_000));
  if (minutes < 60) return tn("stage.playedMinutes", minutes, { count: formatNumber(minutes) });
  const hours = Math.floor(minutes / 60);
  return tn("stage.playedHours", hours, { count: formatNumber(hours) });
}

/** "today", "yesterday", "3 days ago" in the page language; null where it has no such words. */
function relativeDay(days: number): string | null {
  try {
    return new Intl.RelativeTimeFormat(language(), { numeric: "auto" }).format(-days, "day");
  } catch {
    return null;
  }
}

/** "Played 12 h · last played yesterday". */
export function playedLine(played: Played, now: Date): string {
  const last = new Date(played.lastPlayed * 1000);
  const days = daysBetween(last, now);
  const when = days < RELATIVE_DAYS ? relativeDay(days) : null;
  if (when) return t("stage.played", { duration: duration(played.ms), when });
  return t("stage.playedOn", { duration: duration(played.ms), date: formatDate(last.toISOString()) });
}

/** Only well-formed entries of what the core sent. */
export function readPlayed(value: unknown): PlayedTime[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (entry): entry is PlayedTime =>
      typeof entry === "object" &&
      entry !== null &&
      typeof entry.variant === "string" &&
      Number.isFinite(entry.playedMs) &&
      Number.isFinite(entry.lastPlayed),
  );
}

/** Wired to "time-played-changed" and to the answer of time_played. */
export function onPlayed(value: unknown): void {
  update(() => (state.played = readPlayed(value)));
}

export async function loadPlayed(): Promise<void> {
  try {
    onPlayed(await invoke("time_played"));
  } catch {
    // Outside the launcher nothing was played.
  }
}
