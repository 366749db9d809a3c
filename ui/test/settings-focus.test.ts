import { describe, expect, it } from "vitest";
import { onFocus, startClock } from "../src/focus-clock";
import { megabytesPerSecond, speedChoices } from "../src/speed-choices";

describe("download speed choices", () => {
  it("puts a limit set elsewhere between its neighbours, shown with one decimal", () => {
    const choices = speedChoices(750_000);
    expect(choices.slice(0, 4)).toEqual([0, 500_000, 750_000, 1_000_000]);
    expect(megabytesPerSecond(750_000, "en")).toBe("0.8");
    expect(megabytesPerSecond(750_000, "de")).toBe("0,8");
  });

  it("does not repeat a limit that is one of the steps", () => {
    expect(speedChoices(5_000_000)).toHaveLength(8);
    expect(megabytesPerSecond(20_000_000, "en")).toBe("20");
  });
});

describe("refresh on window focus", () => {
  it("rescans once for two focuses within five seconds, and again after", () => {
    const clock = startClock(0);
    expect(onFocus(clock, 1_000).rescan).toBe(true);
    expect(onFocus(clock, 4_000).rescan).toBe(false);
    expect(onFocus(clock, 6_001).rescan).toBe(true);
  });

  it("refreshes everything else only after ten minutes", () => {
    const clock = startClock(0);
    expect(onFocus(clock, 9 * 60_000).full).toBe(false);
    expect(onFocus(clock, 10 * 60_000 + 1).full).toBe(true);
    expect(onFocus(clock, 10 * 60_000 + 10_000).full).toBe(false);
  });
});
