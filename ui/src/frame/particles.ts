// Where each particle of the animated background sits and how it moves. Every
// value comes from a fixed hash of the particle's index, so a rebuild of the
// page puts each particle back exactly where it was. Pure.
//
// How the particles move depends on how the page is painted. Composited on a
// graphics card, a frame of the animation only moves layers, so they drift
// smoothly. Painted by the processor without compositing, every frame redraws
// the part of the stage under what moved (art, scrim and text); a paint has a
// fixed cost of its own, and more than ten moving pieces make the web view
// redraw their bounding box, most of the stage. There the particles move in
// steps on one shared clock, all on the same tick, so the web view paints once
// a tick instead of sixty times a second. The rate of ticks is then what the
// background costs at rest: a one-second tick cost about five percent of a
// core on the library screen, a four-second tick well under two. An orb then
// hops a dozen pixels of a soft glow, which still reads as a slow drift, and a
// spark rises through its keyframes one at a time. The steps only line up when
// every duration, keyframe and delay falls on a tick, so all of them are whole
// numbers of ticks.

/** How the shell paints the page; the page assumes software until told otherwise. */
export type Painting = "software" | "composited";

/** The painting a shell's "painting" event names; null for anything else. */
export function paintingOf(message: unknown): Painting | null {
  return message === "software" || message === "composited" ? message : null;
}

/** One cycle of a particle or of the wave, and where in it the clock starts. */
export interface Cycle {
  duration: number;
  /** Offset into the cycle, in seconds, before the clock is added. */
  delay: number;
  /** Steps between two keyframes, one per tick; null where it moves smoothly. */
  steps: number | null;
}

export interface Particle extends Cycle {
  /** Position in percent of the layer. */
  x: number;
  y: number;
  size: number;
  opacity: number;
  /** Sideways and upward travel over one cycle, in pixels. */
  drift: number;
  rise: number;
}

/** Seconds between two positions of stepped particles: a power of two, so exact in floating point. */
export const TICK_SECONDS = 4;

/** A 32-bit integer hash mapped to [0, 1). */
export function unit(index: number, salt: number): number {
  let x = (Math.imul(index + 1, 0x9e3779b1) ^ Math.imul(salt + 1, 0x85ebca77)) >>> 0;
  x = Math.imul(x ^ (x >>> 16), 0x7feb352d) >>> 0;
  x = Math.imul(x ^ (x >>> 15), 0x846ca68b) >>> 0;
  x = (x ^ (x >>> 16)) >>> 0;
  return x / 0x1_0000_0000;
}

function between(low: number, high: number, r: number): number {
  return low + (high - low) * r;
}

const CORNERS: readonly [number, number][] = [
  [4, 6],
  [92, 8],
  [6, 90],
  [90, 88],
];

/** A whole number of quanta between low and high, both included. */
function quantized(low: number, high: number, quantum: number, r: number): number {
  const first = Math.ceil(low / quantum);
  const last = Math.floor(high / quantum);
  return (first + Math.min(last - first, Math.floor(r * (last - first + 1)))) * quantum;
}

function onTick(seconds: number): number {
  return Math.floor(seconds / TICK_SECONDS) * TICK_SECONDS;
}

export const ORB_COUNT = 10;
export const SPARK_COUNT = 16;
/** Keyframe intervals in one cycle, as laid out in the style sheet. */
export const ORB_INTERVALS = 2;
export const SPARK_INTERVALS = 5;
export const WAVE_INTERVALS = 2;
const WAVE_SECONDS = 30;

/** A cycle of low to high seconds as `r` picks, starting `start` of the way in; stepped, each keyframe interval is whole ticks. */
function cycleOf(low: number, high: number, intervals: number, r: number, start: number, painting: Painting): Cycle {
  if (painting === "composited") {
    const duration = between(low, high, r);
    return { duration, delay: duration * start, steps: null };
  }
  const duration = quantized(low, high, intervals * TICK_SECONDS, r);
  return { duration, delay: onTick(duration * start), steps: Math.round(duration / intervals / TICK_SECONDS) };
}

export function orb(index: number, painting: Painting): Particle {
  const corner = CORNERS[index];
  return {
    x: corner ? corner[0] : between(10, 90, unit(index, 2)),
    y: corner ? corner[1] : between(10, 90, unit(index, 3)),
    size: between(110, 220, unit(index, 4)),
    opacity: between(0.05, 0.1, unit(index, 5)),
    drift: between(-60, 60, unit(index, 6)),
    rise: between(20, 80, unit(index, 7)),
    ...cycleOf(28, 44, ORB_INTERVALS, unit(index, 1), unit(index, 8), painting),
  };
}

export function spark(index: number, painting: Painting): Particle {
  return {
    x: between(2, 98, unit(index, 12)),
    y: between(30, 100, unit(index, 13)),
    size: between(3, 7, unit(index, 14)),
    opacity: between(0.3, 0.6, unit(index, 15)),
    drift: between(-40, 40, unit(index, 16)),
    rise: between(40, 120, unit(index, 17)),
    ...cycleOf(12, 22, SPARK_INTERVALS, unit(index, 11), unit(index, 18), painting),
  };
}

/** Stepped, the wave's 30 seconds round up to whole ticks in each keyframe interval. */
export function wave(painting: Painting): Cycle {
  if (painting === "composited") return { duration: WAVE_SECONDS, delay: 0, steps: null };
  const interval = Math.ceil(WAVE_SECONDS / WAVE_INTERVALS / TICK_SECONDS);
  return { duration: interval * WAVE_INTERVALS * TICK_SECONDS, delay: 0, steps: interval };
}

/** A negative animation delay that puts the cycle where the clock says it is; stepped, on a tick. */
export function phaseDelay(cycle: Cycle, nowSeconds: number): number {
  const into = (nowSeconds + cycle.delay) % cycle.duration;
  return -(cycle.steps === null ? into : onTick(into));
}
