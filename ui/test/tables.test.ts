// Every language table has the English keys, the plural forms its language
// uses, and the same placeholders as English.
import { describe, expect, it } from "vitest";
import { LANGUAGES, fileName } from "../src/i18n/languages";

const files = import.meta.glob<Record<string, string>>("../src/strings/*.json", { eager: true, import: "default" });
const tableOf = (file: string): Record<string, string> | undefined => files[`../src/strings/${file}.json`];
const en = tableOf("en") ?? {};

const CATEGORY = /\.(zero|one|two|few|many|other)$/;

/** Families are keys with a ".other" form; their base key stands for all forms. */
function split(table: Record<string, string>): { plain: Set<string>; families: Map<string, Set<string>> } {
  const bases = new Set(Object.keys(table).filter((k) => k.endsWith(".other")).map((k) => k.slice(0, -".other".length)));
  const plain = new Set<string>();
  const families = new Map<string, Set<string>>();
  for (const key of Object.keys(table)) {
    const base = key.replace(CATEGORY, "");
    if (base !== key && bases.has(base)) {
      const forms = families.get(base) ?? new Set<string>();
      forms.add(key.slice(base.length + 1));
      families.set(base, forms);
    } else plain.add(key);
  }
  return { plain, families };
}

function placeholders(text: string): string[] {
  return [...new Set(text.match(/\{[A-Za-z0-9_]+\}/g) ?? [])].sort();
}

const english = split(en);
const others = LANGUAGES.map((l) => l.code).filter((code) => code !== "en");

describe.each(others)("the %s table", (code) => {
  const file = fileName(code);
  const table = tableOf(file) ?? {};
  it("has every English key, its plural forms and the English placeholders", () => {
    // A language offered without its table would show the player raw keys.
    expect(Object.keys(table).length, `${file}.json is missing or empty`).toBeGreaterThan(0);
    const own = split(table);
    expect([...own.plain].sort()).toEqual([...english.plain].sort());
    expect([...own.families.keys()].sort()).toEqual([...english.families.keys()].sort());
    const categories = new Intl.PluralRules(code).resolvedOptions().pluralCategories;
    for (const [base, forms] of own.families) {
      expect([...forms].sort(), base).toEqual([...categories].sort());
    }
    for (const [key, text] of Object.entries(table)) {
      const base = key.replace(CATEGORY, "");
      const reference = own.families.has(base) ? en[`${base}.other`] : en[key];
      expect(placeholders(text), key).toEqual(placeholders(reference ?? ""));
    }
  });
});
