import { describe, expect, it } from "vitest";
import {
  bestCopy,
  compareLabels,
  dropReleasedCandidates,
  editionOf,
  isCandidate,
  newerPublicRelease,
  rememberCandidate,
  steamCopy,
  switchableEditions,
  updateOffer,
} from "../src/stage/derive";
import { GAME, account, copy, offer, scan, tester } from "./stage-fixtures";

describe("label comparison", () => {
  it.each([
    ["0.0.6.1d", "0.0.5.1d", 1],
    ["0.0.5.1d", "0.0.5.1d", 0],
    ["0.0.5.10", "0.0.5.9", 1],
    ["1.2", "1.2.0.0", 0],
    ["1.x.3", "1.0.2", 1],
    ["0.0.5", "0.0.5.1", -1],
  ])("%s against %s", (a, b, sign) => {
    expect(Math.sign(compareLabels(a, b))).toBe(sign);
  });
});

describe("edition of a copy", () => {
  it.each([
    ["Deluxe", "0.1", "deluxe"],
    ["exclusive", "0.1", "base"],
    ["Standard", "0.1", "base"],
    ["", "0.0.5.1d", "deluxe"],
    ["", "0.0.5.1e", "base"],
    ["", "0.0.5.1", null],
    ["beta", "0.0.5.1d", null],
  ])("channel %j, label %s", (channel, label, edition) => {
    expect(editionOf({ channel, label })).toBe(edition);
  });
});

describe("best and Steam copies", () => {
  it("prefers healthy, then newer, then variant order, then deluxe", () => {
    const broken = copy({ version: "0.0.9", health: "exe-missing", dir: "broken" });
    const older = copy({ version: "0.0.4", dir: "older" });
    const base = copy({ variant: "Base", version: "0.0.5", channel: "base", dir: "base" });
    const deluxeVariant = copy({ variant: "Deluxe", version: "0.0.5", channel: "base", dir: "dv" });
    const deluxeChannel = copy({ variant: "Base", version: "0.0.5", channel: "deluxe", dir: "dc" });
    expect(bestCopy(GAME, scan(broken, older, deluxeVariant, base))?.dir).toBe("base");
    expect(bestCopy(GAME, scan(base, deluxeChannel))?.dir).toBe("dc");
    expect(bestCopy(GAME, scan(broken, older))?.dir).toBe("older");
  });

  it("ignores Steam copies and other games' variants", () => {
    const steam = copy({ source: "steam", steamAppId: 4100010 });
    const other = copy({ variant: "EmberTide" });
    expect(bestCopy(GAME, scan(steam, other))).toBeNull();
    expect(steamCopy(GAME, scan(other, steam))).toBe(steam);
    expect(steamCopy(GAME, scan(copy({ source: "steam", steamAppId: 7 })))).toBeNull();
  });
});

describe("update offer", () => {
  it.each([
    ["same label", copy(), account(), offer("0.0.5.1d"), false],
    ["newer label", copy(), account(), offer("0.0.6.1d"), true],
    ["other edition's release", copy(), account(["deluxe", "base"]), offer("0.0.6.1e", "base"), false],
    ["account lacks the edition", copy(), account(["base"]), offer("0.0.6.1d"), false],
    ["offline", copy(), account(["deluxe"], { offline: true }), offer("0.0.6.1d"), false],
    ["copy without edition", copy({ channel: "", label: "0.0.5.1" }), account(), offer("0.0.6.1d"), false],
  ])("%s", (_name, c, a, o, shown) => {
    expect(updateOffer(c, a, o, GAME.slug) !== null).toBe(shown);
  });

  it("is none when the offer says up to date", () => {
    expect(updateOffer(copy(), account(), { ...offer("0.0.6.1d"), upToDate: true }, GAME.slug)).toBeNull();
  });
});

describe("switchable editions", () => {
  const base = copy({ channel: "base", label: "0.0.5.1e" });
  it.each([
    ["base copy, deluxe member", base, account(["base", "deluxe"]), ["deluxe"]],
    ["deluxe copy, deluxe member", copy(), account(["base", "deluxe"]), []],
    ["deluxe copy, tester", copy(), tester(["deluxe", "base"]), ["base"]],
    ["damaged copy", copy({ ...base, health: "exe-missing" }), account(["deluxe"]), []],
    ["signed out", base, account(["deluxe"], { signedIn: false }), []],
  ])("%s", (_name, c, a, editions) => {
    expect(switchableEditions(c, a, GAME.slug)).toEqual(editions);
  });
});

describe("public releases and candidates", () => {
  const releases = [
    { game: GAME.slug, edition: "deluxe", label: "0.0.6.1d", releaseVersion: "0.0.6.1" },
    { game: GAME.slug, edition: "deluxe", label: "0.0.7.1d", releaseVersion: "0.0.7.1" },
    { game: GAME.slug, edition: "base", label: "0.0.9.1e", releaseVersion: "0.0.9.1" },
  ];

  it("finds the newest public release of the copy's edition", () => {
    expect(newerPublicRelease(copy(), releases, GAME.slug)?.label).toBe("0.0.7.1d");
    expect(newerPublicRelease(copy({ label: "0.0.8.1d" }), releases, GAME.slug)).toBeNull();
    // No edition counts as base.
    expect(newerPublicRelease(copy({ channel: "", label: "0.0.1" }), releases, GAME.slug)?.label).toBe("0.0.9.1e");
  });

  it("drops candidates once a public release is at least as new", () => {
    const lines = [`${GAME.slug}/deluxe/0.0.7.1d`, `${GAME.slug}/deluxe/0.0.8.1d`, `${GAME.slug}/base/0.0.9.2e`, "junk"];
    expect(dropReleasedCandidates(lines, releases)).toEqual([`${GAME.slug}/deluxe/0.0.8.1d`, `${GAME.slug}/base/0.0.9.2e`]);
  });

  it("remembers at most 20 lines, oldest dropped, and tags the matching copy", () => {
    let lines: string[] = [];
    for (let i = 0; i < 22; i++) lines = rememberCandidate(lines, `g/deluxe/0.0.${i}`);
    lines = rememberCandidate(lines, "g/deluxe/0.0.21");
    expect(lines).toHaveLength(20);
    expect(lines[0]).toBe("g/deluxe/0.0.2");
    expect(isCandidate([`${GAME.slug}/deluxe/0.0.5.1d`], copy(), GAME.slug)).toBe(true);
    expect(isCandidate([`${GAME.slug}/base/0.0.5.1d`], copy(), GAME.slug)).toBe(false);
  });
});
