import { describe, expect, it } from "vitest";
import { automaticLanguage, knownLanguage, LANGUAGES } from "../src/i18n/languages";
import { lookup, lookupPlural, type TextSources } from "../src/i18n/lookup";

describe("automatic language", () => {
  it.each([
    [["pt", "de"], "pt-BR"],
    [["zh-TW"], "zh-Hant"],
    [["zh-HK"], "zh-Hant"],
    [["zh-Hant"], "zh-Hant"],
    [["zh-CN"], "zh-Hans"],
    [["zh"], "zh-Hans"],
    [["nl"], "en"],
    [["nl", "fr-CA"], "fr"],
    [["es"], "es-ES"],
    [["es-ES"], "es-ES"],
    [["es-MX"], "es-419"],
    [["es-419"], "es-419"],
    [["pt-PT"], "pt-PT"],
    [["pt-BR"], "pt-BR"],
    [["de-AT"], "de"],
    [[], "en"],
  ])("%j gives %s", (preferred, code) => {
    expect(automaticLanguage(preferred)).toBe(code);
  });

  it("reads a stored code without regard to case, and nothing else", () => {
    expect(knownLanguage("zh-hant")).toBe("zh-Hant");
    expect(knownLanguage("ES-419")).toBe("es-419");
    expect(knownLanguage("nl")).toBeNull();
    expect(LANGUAGES).toHaveLength(15);
  });
});

describe("text lookup", () => {
  const sources: TextSources = {
    builtIn: {
      en: { a: "built-in English a", b: "built-in English b", c: "built-in English c", d: "Hi {name}, {other}" },
      fr: { a: "built-in French a", b: "built-in French b" },
      ru: { "files.one": "{count} файл", "files.few": "{count} файла", "files.other": "{count} файлов" },
    },
    downloaded: {
      en: { b: "downloaded English b", c: "downloaded English c" },
      fr: { a: "downloaded French a" },
    },
  };

  it.each([
    ["a", "downloaded French a"],
    ["b", "built-in French b"],
    ["c", "downloaded English c"],
    ["d", "Hi {name}, {other}"],
    ["missing.key", "missing.key"],
  ])("%s in French reads %s", (key, text) => {
    expect(lookup(sources, "fr", key)).toBe(text);
  });

  it("fills the given placeholders and leaves unknown ones", () => {
    expect(lookup(sources, "fr", "d", { name: "Ada" })).toBe("Hi Ada, {other}");
  });

  it("picks the plural form of the language, then .other, with the count as a value", () => {
    expect(lookupPlural(sources, "ru", "files", 1)).toBe("1 файл");
    expect(lookupPlural(sources, "ru", "files", 3)).toBe("3 файла");
    // "many" has no text here, so ".other" answers.
    expect(lookupPlural(sources, "ru", "files", 5)).toBe("5 файлов");
    expect(lookupPlural(sources, "fr", "nothing", 2)).toBe("nothing");
  });
});

describe("news dates", () => {
  it("shows a calendar day as that day in any time zone, and nothing for a date that does not parse", async () => {
    const { formatDate } = await import("../src/i18n/texts");
    const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};
    const zone = env.TZ;
    env.TZ = "America/Los_Angeles";
    try {
      expect(formatDate("2026-12-01")).toBe("Dec 1, 2026");
    } finally {
      if (zone === undefined) delete env.TZ;
      else env.TZ = zone;
    }
    expect(formatDate("someday")).toBe("");
    expect(formatDate("")).toBe("");
  });
});
