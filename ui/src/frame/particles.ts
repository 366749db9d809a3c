// Where each particle of the animated background sits and how it moves. Every
// value comes from a fixed hash of the particle's index, so a rebuild of the
// page puts each particle back exactly where it was. Pure.
//
// The particles move in steps on one shared clock rather than smoothly, all
// of them on the same tick, so the web view paints once a tick instead of
// sixty times a second. Without a graphics card every paint redraws, on the
// processor, the part of the stage under what moved (art, scrim and text); a
// paint has a fixed cost of its own, and more than ten moving pieces make the
// web view redraw their bounding box, most of the stage. The rate of ticks is
// therefore what the background costs at rest: a one-second tick cost about
// five percent of a core on the library screen, a four-second tick well under
// two. An orb then hops a dozen pixels of a soft glow, which still reads as a
// slow drift, and a spark rises through its keyframes one at a time. The
// steps only line up when every duration, keyframe and delay falls on a tick,
// so all of them are whole numbers of ticks.

export interface Particle {
  /** Position in percent of the layer. */
  x: number;
  y: number;
  size: number;
  opacity: number;
  /** Sideways and upward travel over one cycle, in pixels. */
  drift: number;
  rise: number;
  duration: number;
  /** Offset into the cycle, in seconds, before the clock is added. */
  delay: number;
  /** Steps between two keyframes, one per tick. */
  steps: number;
}

/** Seconds between two positions of the particles: a power of two, so exact in floating point. */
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
/** A whole number of ticks per keyframe interval. */
export const WAVE_SECONDS = 32;
/** Keyframe intervals in one cycle, as laid out in the style sheet. */
export const ORB_INTERVALS = 2;
export const SPARK_INTERVALS = 5;
export const WAVE_INTERVALS = 2;

function stepsOf(duration: number, intervals: number): number {
  return Math.round(duration / intervals / TICK_SECONDS);
}

export function orb(index: number): Particle {
  const corner = CORNERS[index];
  const duration = quantized(28, 44, ORB_INTERVALS * TICK_SECONDS, unit(index, 1));
  return {
    x: corner ? corner[0] : between(10, 90, unit(index, 2)),
    y: corner ? corner[1] : between(10, 90, unit(index, 3)),
    size: between(110, 220, unit(index, 4)),
    opacity: between(0.05, 0.1, unit(index, 5)),
    drift: between(-60, 60, unit(index, 6)),
    rise: between(20, 80, unit(index, 7)),
    duration,
    delay: onTick(duration * unit(index, 8)),
    steps: stepsOf(duration, ORB_INTERVALS),
  };
}

export function spark(index: number): Particle {
  const duration = quantized(12, 22, SPARK_INTERVALS * TICK_SECONDS, unit(index, 11));
  return {
    x: between(2, 98, unit(index, 12)),
    y: between(30, 100, unit(index, 13)),
    size: between(3, 7, unit(index, 14)),
    opacity: between(0.3, 0.6, unit(index, 15)),
    drift: between(-40, 40, unit(index, 16)),
    rise: between(40, 120, unit(index, 17)),
    duration,
    delay: onTick(duration * unit(index, 18)),
    steps: stepsOf(duration, SPARK_INTERVALS),
  };
}

export const WAVE_STEPS = stepsOf(WAVE_SECONDS, WAVE_INTERVALS);

/** A negative animation delay that puts the cycle where the clock says it is, on a tick. */
export function phaseDelay(delay: number, duration: number, nowSeconds: number): number {
  return -onTick((nowSeconds + delay) % duration);
}
