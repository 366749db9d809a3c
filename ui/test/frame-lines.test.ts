import { describe, expect, it } from "vitest";
import type { Game } from "../src/content-model";
import { accountLines } from "../src/frame/account";
import {
  orb,
  ORB_COUNT,
  ORB_INTERVALS,
  paintingOf,
  phaseDelay,
  spark,
  SPARK_COUNT,
  SPARK_INTERVALS,
  TICK_SECONDS,
  wave,
  WAVE_INTERVALS,
  type Painting,
} from "../src/frame/particles";
import { statusLine, titleParts } from "../src/frame/status-line";
import { updatePercent } from "../src/launcher-update";
import { signedOutAccount } from "../src/state";
import { account, copy, scan } from "./stage-fixtures";

describe("account block", () => {
  const member = account(["deluxe"], { username: "  wren ", membership: "Patron" });
  it.each([
    ["signing in", signedOutAccount(), true, ["AG", "Waiting for your browser…", "Click “Connect” in the members area"]],
    ["signed out", signedOutAccount(), false, ["AG", "Not signed in", "For downloads"]],
    ["offline", { ...member, offline: true }, false, ["W", "wren", "Members area unreachable"]],
    ["with a membership", member, false, ["W", "wren", "Patron"]],
    ["with an edition only", { ...member, membership: null, edition: "deluxe" }, false, ["W", "wren", "Deluxe membership"]],
    ["with neither", { ...member, membership: null, edition: null }, false, ["W", "wren", "No active membership"]],
    ["without a user name", { ...member, username: "  " }, false, ["AG", "Signed in", "Patron"]],
    ["with a name that starts outside the basic plane", { ...member, username: "𝒜da" }, false, ["𝒜", "𝒜da", "Patron"]],
  ])("%s", (_name, status, signingIn, lines) => {
    const shown = accountLines(status, signingIn);
    expect([shown.avatar, shown.first, shown.second]).toEqual(lines);
  });
});

describe("game status line", () => {
  const game: Game = {
    slug: "moonlit-harbor",
    title: "Moonlit Harbor",
    status: "available",
    capsule: "c.png",
    variants: ["Base", "Deluxe"],
    steamAppIds: [4100010],
  };
  it.each([
    ["planned", { ...game, status: "planned" as const }, scan(copy()), "Planned"],
    ["a healthy copy", game, scan(copy()), "Deluxe · 0.0.5.1d"],
    ["a damaged copy only", game, scan(copy({ health: "exe-missing" })), "Needs attention"],
    ["a Steam copy only", game, scan(copy({ source: "steam", steamAppId: 4100010 })), "On Steam"],
    ["nothing", game, scan(), "Not installed"],
  ])("%s", (_name, g, found, line) => {
    expect(statusLine(g, found)).toBe(line);
  });

  it("splits a title after its colon", () => {
    expect(titleParts("Hollow Signal: The Return")).toEqual(["Hollow Signal:", "The Return"]);
    expect(titleParts("Ember Tide")).toEqual(["Ember Tide", null]);
  });
});

describe("animated background", () => {
  const particles = (painting: Painting) => [
    ...Array.from({ length: ORB_COUNT }, (_, i) => [orb(i, painting), ORB_INTERVALS] as const),
    ...Array.from({ length: SPARK_COUNT }, (_, i) => [spark(i, painting), SPARK_INTERVALS] as const),
  ];

  it.each(["software", "composited"] as const)("painted %s, gives every particle the same numbers each time, within their ranges", (painting) => {
    for (let i = 0; i < ORB_COUNT; i++) {
      const o = orb(i, painting);
      expect(orb(i, painting)).toEqual(o);
      expect(o.duration).toBeGreaterThanOrEqual(28);
      expect(o.duration).toBeLessThanOrEqual(44);
      expect(o.size).toBeGreaterThanOrEqual(110);
      expect(o.size).toBeLessThanOrEqual(220);
      expect(o.opacity).toBeGreaterThanOrEqual(0.05);
      expect(o.opacity).toBeLessThanOrEqual(0.1);
      expect(o.delay).toBeLessThan(o.duration);
    }
    for (let i = 0; i < SPARK_COUNT; i++) {
      const s = spark(i, painting);
      expect([s.duration >= 12 && s.duration <= 22, s.size >= 3 && s.size <= 7, s.opacity >= 0.3 && s.opacity <= 0.6]).toEqual([true, true, true]);
    }
    const corners = [0, 1, 2, 3].map((i) => [orb(i, painting).x < 50, orb(i, painting).y < 50]);
    expect(new Set(corners.map(String)).size).toBe(4);
  });

  it("continues a cycle from the clock, so a rebuild does not restart it", () => {
    const stepped = { duration: 8 * TICK_SECONDS, delay: TICK_SECONDS, steps: 4 };
    expect(phaseDelay(stepped, 5 * TICK_SECONDS)).toBe(-6 * TICK_SECONDS);
    expect(phaseDelay(stepped, 5.5 * TICK_SECONDS)).toBe(-6 * TICK_SECONDS);
    expect(phaseDelay(stepped, 7 * TICK_SECONDS)).toBeCloseTo(0);
    const smooth = { duration: 30, delay: 5, steps: null };
    expect(phaseDelay(smooth, 100)).toBe(-15);
    expect(phaseDelay(smooth, 100.5)).toBe(-15.5);
  });

  // Particles whose steps fall between each other's would make the web view
  // paint at the sum of their rates instead of once a tick.
  it("painted in software, puts every step of every particle on the shared tick", () => {
    const ticks = (seconds: number): number => seconds / TICK_SECONDS;
    for (const [p, intervals] of particles("software")) {
      expect((p.steps ?? 0) * intervals * TICK_SECONDS).toBe(p.duration);
      expect(p.steps).toBeGreaterThan(0);
      expect(Number.isInteger(ticks(p.delay))).toBe(true);
      for (const now of [0, 1.1, 1_765_000_000.123]) expect(Number.isInteger(ticks(phaseDelay(p, now)))).toBe(true);
    }
    const w = wave("software");
    expect((w.steps ?? 0) * WAVE_INTERVALS * TICK_SECONDS).toBe(w.duration);
  });

  it("composited, moves every particle smoothly over durations of its own", () => {
    for (const [p] of particles("composited")) expect(p.steps).toBeNull();
    expect(wave("composited")).toEqual({ duration: 30, delay: 0, steps: null });
    // Stepped, the orbs have only the two durations that are whole ticks apart.
    expect(new Set(particles("software").slice(0, ORB_COUNT).map(([p]) => p.duration)).size).toBeLessThanOrEqual(2);
    expect(new Set(particles("composited").slice(0, ORB_COUNT).map(([p]) => p.duration)).size).toBe(ORB_COUNT);
  });

  it.each([
    ["composited", "composited"],
    ["software", "software"],
    ["gpu", null],
    [null, null],
    [{ painting: "composited" }, null],
  ])("takes the shell's %j as %j", (message, painting) => {
    expect(paintingOf(message)).toBe(painting);
  });
});

describe("launcher update button", () => {
  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [999, 1000, 99],
    [1000, 1000, 100],
  ])("%i of %i is %i%%", (done, total, percent) => {
    expect(updatePercent(done, total)).toBe(percent);
  });
});
