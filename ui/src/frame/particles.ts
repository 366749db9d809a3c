// Where each particle of the animated background sits and how it moves. Every
// value comes from a fixed hash of the particle's index, so a rebuild of the
// page puts each particle back exactly where it was. Pure.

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
}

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

export const ORB_COUNT = 10;
export const SPARK_COUNT = 16;
export const WAVE_SECONDS = 30;

export function orb(index: number): Particle {
  const corner = CORNERS[index];
  const duration = between(28, 44, unit(index, 1));
  return {
    x: corner ? corner[0] : between(10, 90, unit(index, 2)),
    y: corner ? corner[1] : between(10, 90, unit(index, 3)),
    size: between(110, 220, unit(index, 4)),
    opacity: between(0.05, 0.1, unit(index, 5)),
    drift: between(-60, 60, unit(index, 6)),
    rise: between(20, 80, unit(index, 7)),
    duration,
    delay: duration * unit(index, 8),
  };
}

export function spark(index: number): Particle {
  const duration = between(12, 22, unit(index, 11));
  return {
    x: between(2, 98, unit(index, 12)),
    y: between(30, 100, unit(index, 13)),
    size: between(3, 7, unit(index, 14)),
    opacity: between(0.3, 0.6, unit(index, 15)),
    drift: between(-40, 40, unit(index, 16)),
    rise: between(120, 320, unit(index, 17)),
    duration,
    delay: duration * unit(index, 18),
  };
}

/** A negative animation delay that puts the cycle where the clock says it is. */
export function phaseDelay(delay: number, duration: number, nowSeconds: number): number {
  return -((nowSeconds + delay) % duration);
}
