import { describe, expect, it } from "vitest";
import { barPercent, jobText, updatesInPlace } from "../src/stage/job-text";
import { formatNotes } from "../src/stage/notes-format";
import { shortFolder } from "../src/stage/folders";
import { sizeParts } from "../src/stage/sizes";
import type { JobProgress } from "../src/model";

describe("byte sizes", () => {
  it.each([
    [0, "size.megabytes", 1],
    [400_000, "size.megabytes", 1],
    [1_600_000, "size.megabytes", 2],
    [999_400_000, "size.megabytes", 999],
    [1_000_000_000, "size.gigabytes", 1],
    [1_549_000_000, "size.gigabytes", 1.5],
    [12_960_000_000, "size.gigabytes", 13],
  ])("%d bytes", (bytes, key, amount) => {
    expect(sizeParts(bytes)).toMatchObject({ key, amount });
  });
});

describe("short folders", () => {
  it.each([
    ["C:\\Games\\Ashgrove\\Moonlit Harbor\\", "C: · Moonlit Harbor"],
    ["/home/wren/Games/Moonlit Harbor", "home · Moonlit Harbor"],
    ["D:\\Moonlit", "D: · Moonlit"],
    ["D:\\", "D:"],
  ])("%s", (path, short) => {
    expect(shortFolder(path)).toBe(short);
  });
});

describe("release notes", () => {
  it("turns light markdown into paragraphs and lists", () => {
    const source = [
      "## **New** in 0.0.6",
      "  - Fixed the __lamp__  ",
      "* Faster saves",
      "• Ferry timetable",
      "",
      "- Second list",
      "Closing words",
      "-not a bullet",
      "#",
    ].join("\n");
    expect(formatNotes(source)).toEqual([
      { kind: "paragraph", text: "New in 0.0.6" },
      { kind: "list", items: ["Fixed the lamp", "Faster saves", "Ferry timetable"] },
      { kind: "list", items: ["Second list"] },
      { kind: "paragraph", text: "Closing words" },
      { kind: "paragraph", text: "-not a bullet" },
    ]);
  });
});

describe("job progress", () => {
  const job = (over: Partial<JobProgress>): JobProgress => ({
    game: "g", kind: "install", dir: "d", phase: "downloading", done: 1_234_567, total: 3_000_000_000, paused: false, ...over,
  });

  it.each<[string, Partial<JobProgress>, string, number | null]>([
    ["downloading", {}, "job.downloading", 0],
    ["paused", { paused: true }, "job.paused", 0],
    ["unknown total", { total: 0 }, "job.downloading", null],
    ["installing", { phase: "installing" }, "job.installing", null],
    ["nearly done", { done: 2_998_500_000 }, "job.downloading", 100],
    ["a third", { done: 1_000_000_000 }, "job.downloading", 33.3],
  ])("%s", (_name, over, key, percent) => {
    expect(jobText(job(over)).key).toBe(key);
    expect(barPercent(job(over))).toBe(percent);
  });

  it("updates in place only between like downloads", () => {
    expect(updatesInPlace(job({}), job({ done: 2 }))).toBe(true);
    expect(updatesInPlace(job({}), job({ phase: "installing" }))).toBe(false);
    expect(updatesInPlace(job({}), job({ paused: true }))).toBe(false);
    expect(updatesInPlace(job({}), job({ game: "other" }))).toBe(false);
    expect(updatesInPlace(job({ total: 0 }), job({}))).toBe(false);
    expect(updatesInPlace(null, job({}))).toBe(false);
  });
});
