// Download speed and time left, smoothed so the numbers do not jump with each
// progress event: the rate is measured across the last few seconds of samples.
// Samples count the bytes received so far, not only the finished ranges, so
// the figures move while a large range is still arriving; when nothing has
// arrived for a while the figures are withdrawn rather than left frozen.
import type { JobProgress } from "../model";

export type Clock = () => number;

/** Seconds of samples the rate is measured over. */
const WINDOW_MS = 5_000;
/** Below this much data the rate is noise and nothing is shown. */
const MIN_SPAN_MS = 1_000;
/** After this long without a new byte the download counts as stalled. */
export const STALL_MS = 4_000;

/** Bytes of the job on their way to the disk: received when the core says, else finished. */
export function bytesSoFar(job: JobProgress): number {
  return job.received ?? job.done;
}

interface Sample {
  at: number;
  done: number;
}

export interface Reading {
  /** Bytes per second. */
  speed: number;
  /** Seconds, or null when the total is unknown. */
  secondsLeft: number | null;
}

export class SpeedMeter {
  private samples: Sample[] = [];
  private identity = "";
  /** When the byte count last grew. */
  private movedAt = 0;

  constructor(private readonly now: Clock = () => performance.now()) {}

  /** Feeds one progress payload; anything but an active download clears the history. */
  record(job: JobProgress | null): void {
    if (!job || job.phase !== "downloading" || job.paused) {
      this.reset("");
      return;
    }
    const identity = `${job.game}\n${job.kind}\n${job.dir}`;
    const done = bytesSoFar(job);
    const last = this.samples[this.samples.length - 1];
    // A new job, or a download that started over, says nothing about the old rate.
    if (identity !== this.identity || (last && done < last.done)) this.reset(identity);
    const at = this.now();
    const previous = this.samples[this.samples.length - 1];
    if (!previous || done > previous.done) this.movedAt = at;
    this.samples.push({ at, done });
    while (this.samples.length > 2 && at - (this.samples[1]?.at ?? at) >= WINDOW_MS) this.samples.shift();
  }

  /** The smoothed reading, or null until enough of the download has been
      seen and while it is stalled. */
  reading(job: JobProgress | null): Reading | null {
    const first = this.samples[0];
    const last = this.samples[this.samples.length - 1];
    if (!job || !first || !last || job.paused || job.phase !== "downloading") return null;
    // Finished ranges alone cannot tell a stall from a long range on its way.
    if (job.received !== undefined && this.now() - this.movedAt >= STALL_MS) return null;
    const span = last.at - first.at;
    if (span < MIN_SPAN_MS) return null;
    const speed = ((last.done - first.done) * 1000) / span;
    if (speed <= 0) return null;
    const secondsLeft = job.total > 0 ? Math.max(0, job.total - bytesSoFar(job)) / speed : null;
    return { speed, secondsLeft };
  }

  private reset(identity: string): void {
    this.identity = identity;
    this.samples = [];
  }
}

function unit(locale: string, unitName: "second" | "minute" | "hour", amount: number): string {
  return new Intl.NumberFormat(locale, { style: "unit", unit: unitName, unitDisplay: "short" }).format(amount);
}

/** "2 hr 5 min", "12 min", "45 sec": precise enough to plan by, never falsely exact. */
export function formatDuration(seconds: number, locale: string): string {
  const whole = Math.max(1, Math.ceil(seconds));
  if (whole < 10) return unit(locale, "second", whole);
  if (whole < 60) {
    const rounded = Math.ceil(whole / 5) * 5;
    if (rounded < 60) return unit(locale, "second", rounded);
  }
  const minutes = Math.max(1, Math.round(whole / 60));
  if (minutes < 60) return unit(locale, "minute", minutes);
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? unit(locale, "hour", hours) : `${unit(locale, "hour", hours)} ${unit(locale, "minute", rest)}`;
}
