import { afterEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../src/i18n/texts";
import type { JobProgress } from "../src/model";
import { speedText } from "../src/stage/resolve";
import { SpeedMeter, formatDuration } from "../src/stage/speed";
import { useStorage } from "../src/storage";

const MB = 1_000_000;

/** A meter on a hand-driven clock; `feed` advances it and records a payload. */
function meter() {
  let now = 0;
  const m = new SpeedMeter(() => now);
  const feed = (atMs: number, over: Partial<JobProgress>): void => {
    now = atMs;
    m.record({ game: "g", kind: "install", dir: "d", phase: "downloading", done: 0, total: 100 * MB, paused: false, ...over });
  };
  return { m, feed, job: (over: Partial<JobProgress> = {}): JobProgress => ({ game: "g", kind: "install", dir: "d", phase: "downloading", done: 0, total: 100 * MB, paused: false, ...over }) };
}

describe("speed and time left", () => {
  it("reads a steady rate once a second of data exists", () => {
    const { m, feed, job } = meter();
    feed(0, { done: 0 });
    feed(500, { done: 1 * MB });
    expect(m.reading(job({ done: 1 * MB }))).toBeNull();
    for (let t = 1000; t <= 10_000; t += 500) feed(t, { done: (t / 500) * MB });
    const reading = m.reading(job({ done: 20 * MB }));
    expect(reading?.speed).toBeCloseTo(2 * MB);
    expect(reading?.secondsLeft).toBeCloseTo(40);
  });

  it("smooths a burst over the last five seconds", () => {
    const { m, feed, job } = meter();
    for (let t = 0; t <= 10_000; t += 1000) feed(t, { done: (t / 1000) * MB });
    feed(10_500, { done: 21 * MB }); // 10 MB arrive at once
    const speed = m.reading(job({ done: 21 * MB }))!.speed;
    expect(speed).toBeGreaterThan(1 * MB);
    expect(speed).toBeLessThan(3 * MB);
    // Five seconds later the burst has left the window.
    for (let t = 11_500; t <= 16_500; t += 1000) feed(t, { done: 21 * MB + ((t - 10_500) / 1000) * MB });
    expect(m.reading(job({ done: 27 * MB }))!.speed).toBeCloseTo(1 * MB, -4);
  });

  it("starts over after a pause, a new phase or a new job", () => {
    const { m, feed, job } = meter();
    const warm = (from: number): void => {
      for (let t = from; t <= from + 3000; t += 1000) feed(t, { done: (t / 1000) * MB });
    };
    warm(0);
    expect(m.reading(job())).not.toBeNull();
    feed(3500, { paused: true, done: 3 * MB });
    expect(m.reading(job({ paused: true }))).toBeNull();
    feed(4000, { done: 3 * MB });
    expect(m.reading(job())).toBeNull();
    warm(5000);
    feed(8500, { phase: "installing" });
    feed(9000, { done: 9 * MB });
    expect(m.reading(job())).toBeNull();
    warm(10_000);
    feed(13_500, { game: "other", done: 13 * MB });
    expect(m.reading(job({ game: "other" }))).toBeNull();
  });

  it("moves with the bytes of a range still arriving, and counts from them", () => {
    const { m, feed, job } = meter();
    // One large range: no fetch finishes, yet 2 MB a second come in.
    for (let t = 0; t <= 3000; t += 500) feed(t, { done: 0, received: (t / 500) * MB });
    const reading = m.reading(job({ done: 0, received: 6 * MB }));
    expect(reading?.speed).toBeCloseTo(2 * MB);
    expect(reading?.secondsLeft).toBeCloseTo(47);
  });

  it("withdraws the figures while nothing arrives, and shows them again when bytes do", () => {
    const { m, feed, job } = meter();
    for (let t = 0; t <= 3000; t += 500) feed(t, { received: (t / 500) * MB });
    // Events that bring no byte (or none at all) leave the clock running.
    feed(5000, { received: 6 * MB });
    expect(m.reading(job({ received: 6 * MB }))).not.toBeNull();
    feed(7000, { received: 6 * MB });
    expect(m.reading(job({ received: 6 * MB }))).toBeNull();
    feed(9000, { received: 7 * MB });
    expect(m.reading(job({ received: 7 * MB }))).not.toBeNull();
    feed(13_500, { received: 7 * MB });
    expect(m.reading(job({ received: 7 * MB }))).toBeNull();
  });

  it("keeps the figures between finished ranges when the core does not say what it received", () => {
    const { m, feed, job } = meter();
    for (let t = 0; t <= 3000; t += 500) feed(t, { done: (t / 500) * MB });
    feed(7500, { done: 6 * MB });
    expect(m.reading(job({ done: 6 * MB }))).not.toBeNull();
  });

  it("gives a speed but no time left when the total is unknown", () => {
    const { m, feed, job } = meter();
    for (let t = 0; t <= 2000; t += 500) feed(t, { done: t * 1000, total: 0 });
    expect(m.reading(job({ total: 0 }))).toEqual({ speed: MB, secondsLeft: null });
  });
});

describe("time left", () => {
  it.each([
    [0.2, "1 sec"],
    [7.3, "8 sec"],
    [41, "45 sec"],
    [58, "1 min"],
    [150, "3 min"],
    [3599, "1 hr"],
    [7500, "2 hr 5 min"],
  ])("%d seconds", (seconds, shown) => {
    expect(formatDuration(seconds, "en")).toBe(shown);
  });
});

describe("speed shown", () => {
  function inLanguage(code: string): void {
    useStorage(() => ({ getItem: (key: string) => (key === "ag.lang" ? code : null) }) as Storage);
    applyLanguage();
  }
  afterEach(() => inLanguage("en"));

  it.each([
    ["en", 400, "1 kB/s"],
    ["en", 250_000, "250 kB/s"],
    ["en", 999_499, "999 kB/s"],
    ["en", 999_600, "1.0 MB/s"],
    ["en", 2_460_000, "2.5 MB/s"],
    ["en", 9_960_000, "10 MB/s"],
    ["en", 123_400_000, "123 MB/s"],
    ["de", 2_460_000, "2,5 MB/s"],
    ["fr", 250_000, "250 ko/s"],
    ["ru", 1_500_000, "1,5 МБ/с"],
  ])("%s, %d bytes a second", (code, bytesPerSecond, shown) => {
    inLanguage(code);
    expect(speedText(bytesPerSecond).replace(/\u00a0|\u202f/g, " ")).toBe(shown);
  });
});
