// Texts that name a part of the system follow the platform the launcher runs
// on, a hint that names a button quotes that button's own text, and French
// punctuation keeps its no-break spaces.
import { afterEach, describe, expect, it } from "vitest";
import { displayText } from "../src/errors";
import { LANGUAGES, fileName } from "../src/i18n/languages";
import { applyLanguage, t, usePlatform } from "../src/i18n/texts";
import { useStorage } from "../src/storage";

const files = import.meta.glob<Record<string, string>>("../src/strings/*.json", { eager: true, import: "default" });
const tableOf = (code: string): Record<string, string> => files[`../src/strings/${fileName(code)}.json`] ?? {};
const codes = LANGUAGES.map((l) => l.code);

function inLanguage(code: string): void {
  useStorage(() => ({ getItem: (key: string) => (key === "ag.lang" ? code : null) }) as Storage);
  applyLanguage();
}

const SYSTEM_WORDS = ["settings.languageHint", "install.startMenu", "settings.diagnosticsHint", "error.signin.credentialManager"];

describe("texts that name a part of the system", () => {
  afterEach(() => {
    usePlatform("windows");
    inLanguage("en");
  });

  it.each(codes)("%s names Windows' parts on Windows and the system's own on Linux", (code) => {
    inLanguage(code);
    const table = tableOf(code);
    for (const key of SYSTEM_WORDS) expect(t(key), key).toBe(table[key]);
    usePlatform("linux");
    for (const key of SYSTEM_WORDS) {
      expect(t(key), key).toBe(table[`${key}.linux`]);
      expect(t(key), key).not.toMatch(/Windows/);
    }
    expect(displayText("error.signin.credentialManager|locked")).toBe(table["error.signin.credentialManager.linux"]?.replace("{detail}", "locked"));
  });
});

/** Quotation marks of every language: “…”, ‘…’, «…», „…“ and „…”, 「…」. */
const QUOTED = /“([^”]+)”|‘([^’]+)’|«([^»]+)»|„([^“”]+)[“”]|「([^」]+)」/g;

function quoted(text: string): string[] {
  return [...text.matchAll(QUOTED)].map((m) => (m.slice(1).find((g) => g !== undefined) ?? "").trim());
}

/** Hints that may name a button, and the button. The members area's own
    button is quoted as that site shows it, since the sign-in sends it no language. */
const NAMES: Record<string, string> = {
  "stage.locateHint": "stage.locate",
  "error.folder.unknownLocate": "stage.locate",
  "error.install.notRemembered": "stage.locate",
  "settings.autoUpdateHint": "app.restartToUpdate",
  "stage.updateHint": "stage.play",
};

describe("a button named in a hint", () => {
  it.each(codes)("%s quotes each button as it reads", (code) => {
    const table = tableOf(code);
    expect(quoted(table["account.waitingHint"] ?? "")).toEqual(["Connect"]);
    for (const [hint, button] of Object.entries(NAMES)) {
      for (const name of quoted(table[hint] ?? "")) expect(name, hint).toBe(table[button]);
    }
    expect(quoted(table["stage.locateHint"] ?? ""), "stage.locateHint").toHaveLength(1);
  });
});

describe("French typography", () => {
  it("keeps a no-break space before high punctuation and inside guillemets", () => {
    // An ordinary space there lets the line break before the mark.
    const loose = /[^\u00a0\u202f]([;:?!»%])|«[^\u00a0\u202f]/;
    for (const [key, text] of Object.entries(tableOf("fr"))) expect(text, key).not.toMatch(loose);
  });
});
