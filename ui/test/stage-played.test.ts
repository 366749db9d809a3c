import { afterEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../src/i18n/texts";
import { daysBetween, playedFor, playedLine, readPlayed } from "../src/stage/played";
import { useStorage } from "../src/storage";

const HOUR = 3_600_000;
/** Noon of a local day, so that whole days never cross midnight. */
const NOW = new Date(2025, 5, 18, 12, 0, 0);
const daysAgo = (days: number, hour = 12): number =>
  new Date(2025, 5, 18 - days, hour, 0, 0).getTime() / 1000;

function inLanguage(code: string): void {
  useStorage(() => ({ getItem: (key: string) => (key === "ag.lang" ? code : null) }) as Storage);
  applyLanguage();
}

describe("the game's figures", () => {
  const times = [
    { variant: "Base", playedMs: 2 * HOUR, lastPlayed: 100 },
    { variant: "Deluxe", playedMs: 3 * HOUR, lastPlayed: 300 },
    { variant: "Other", playedMs: 9 * HOUR, lastPlayed: 900 },
  ];

  it("add up over the game's variants and take the latest play", () => {
    expect(playedFor(["Base", "Deluxe"], times)).toEqual({ ms: 5 * HOUR, lastPlayed: 300 });
  });

  it("are nothing for a game never played", () => {
    expect(playedFor(["Nowhere"], times)).toBeNull();
    expect(playedFor(["Zero"], [{ variant: "Zero", playedMs: 0, lastPlayed: 5 }])).toBeNull();
  });

  it("keep only well-formed entries of what the core sent", () => {
    expect(readPlayed([times[0], { variant: "X" }, null, { variant: 3, playedMs: 1, lastPlayed: 1 }])).toEqual([times[0]]);
    expect(readPlayed({ games: [] })).toEqual([]);
  });
});

describe("the line under the title", () => {
  afterEach(() => inLanguage("en"));

  it.each([
    ["en", 12.7 * HOUR, daysAgo(1), "Played 12 h · last played yesterday"],
    ["en", 20_000, daysAgo(0), "Played 1 min · last played today"],
    ["en", 59 * 60_000, daysAgo(3), "Played 59 min · last played 3 days ago"],
    ["en", 1_234 * HOUR, daysAgo(40), "Played 1,234 h · last played on May 9, 2025"],
    ["de", 1 * HOUR, daysAgo(1), "Spielzeit: 1 Stunde · zuletzt gespielt gestern"],
    ["ru", 22 * HOUR, daysAgo(2), "Время в игре: 22 часа · последний запуск: позавчера"],
    ["ru", 25 * HOUR, daysAgo(0), "Время в игре: 25 часов · последний запуск: сегодня"],
    ["pl", 5 * 60_000, daysAgo(1), "Czas gry: 5 minut · ostatnio wczoraj"],
    ["ja", 3 * HOUR, daysAgo(1), "プレイ時間 3時間 · 最終プレイ 昨日"],
  ])("%s: %d ms", (code, ms, lastPlayed, line) => {
    inLanguage(code);
    expect(playedLine({ ms, lastPlayed }, NOW)).toBe(line);
  });

  it("counts calendar days where the player is, not spans of 24 hours", () => {
    expect(daysBetween(new Date(2025, 5, 17, 23, 50), new Date(2025, 5, 18, 0, 10))).toBe(1);
    expect(daysBetween(new Date(2025, 5, 18, 0, 10), new Date(2025, 5, 18, 23, 50))).toBe(0);
    expect(daysBetween(new Date(2025, 5, 19), new Date(2025, 5, 18)), "a clock set back").toBe(0);
  });
});
