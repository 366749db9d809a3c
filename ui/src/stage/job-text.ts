// How a running job reads: its line of text, its bar and which controls it has.
import type { JobProgress } from "../model";
import type { Text } from "./text";

export function isDownloading(job: JobProgress): boolean {
  return job.phase === "downloading" && job.total > 0;
}

export function jobText(job: JobProgress): Text {
  const values = { done: { bytes: job.done }, total: { bytes: job.total } };
  if (job.paused) return { key: "job.paused", values };
  if (isDownloading(job)) return { key: "job.downloading", values };
  return { key: `job.${job.phase}` };
}

/** Percentage with one decimal, or null for an indeterminate bar. */
export function barPercent(job: JobProgress): number | null {
  if (!isDownloading(job)) return null;
  const ratio = Math.min(1, Math.max(0, job.done / job.total));
  return Math.round(ratio * 1000) / 10;
}

/** Checks, restores and uninstalls run to the end; downloads can pause and cancel. */
export function hasControls(job: JobProgress): boolean {
  return job.kind !== "verify" && job.kind !== "restore" && job.kind !== "uninstall";
}

/** Whether a new payload can be shown by touching only the text and the bar. */
export function updatesInPlace(previous: JobProgress | null, next: JobProgress | null): boolean {
  if (!previous || !next) return false;
  return (
    previous.game === next.game &&
    previous.phase === "downloading" &&
    next.phase === "downloading" &&
    previous.paused === next.paused &&
    previous.total > 0 &&
    next.total > 0
  );
}
