// The page's texts in the current language, and numbers and dates in its format.
import { readTextTable } from "../content-validate";
import { languagePref } from "../storage";
import { automaticLanguage, fileName, knownLanguage } from "./languages";
import { findText, lookup, lookupPlural, type Table, type TextSources, type Values } from "./lookup";
import { BUILT_IN_TABLES } from "./tables";

const sources: TextSources = { builtIn: BUILT_IN_TABLES, downloaded: {} };
let current = "en";

function browserLanguages(): readonly string[] {
  if (typeof navigator === "undefined") return [];
  return navigator.languages?.length ? navigator.languages : [navigator.language];
}

/** The language "Automatic" stands for on this machine. */
export function automatic(): string {
  return automaticLanguage(browserLanguages());
}

/** Applies the stored choice (or the automatic one) and tells the document. */
export function applyLanguage(): void {
  current = knownLanguage(languagePref()) ?? automatic();
  if (typeof document !== "undefined") document.documentElement.lang = current;
}

export function language(): string {
  return current;
}

/** The package's tables, keyed by language file name; only well-formed texts are taken. */
export function setDownloadedStrings(strings: Record<string, unknown>): void {
  const downloaded: Record<string, Table> = {};
  for (const [lang, table] of Object.entries(strings)) downloaded[lang.toLowerCase()] = readTextTable(table);
  sources.downloaded = downloaded;
}

/** Texts that name a part of the system ("{key}.linux") have a variant per
    platform; Windows' words are the plain key's. */
let platform = "windows";

export function usePlatform(name: string): void {
  platform = name;
}

function platformKey(key: string): string {
  if (platform === "windows") return key;
  const variant = `${key}.${platform}`;
  return findText(sources, current, variant) === undefined ? key : variant;
}

export function t(key: string, values?: Values): string {
  return lookup(sources, current, platformKey(key), values);
}

export function tn(key: string, count: number, values?: Values): string {
  return lookupPlural(sources, current, key, count, values);
}

export function hasText(key: string): boolean {
  return findText(sources, current, key) !== undefined;
}

/** The text of a key if any table has it, else the fallback (a catalogue's own label). */
export function textOr(key: string, fallback: string): string {
  return findText(sources, current, key) ?? fallback;
}

export function formatNumber(n: number, options?: Intl.NumberFormatOptions): string {
  try {
    return new Intl.NumberFormat(current, options).format(n);
  } catch {
    return String(n);
  }
}

/** Day, short month and year in the page language; empty when the date does not parse. */
export function formatDate(isoDate: string): string {
  const date = new Date(isoDate);
  if (!isoDate || Number.isNaN(date.getTime())) return "";
  // A date without a time is a calendar day; read as UTC midnight, it must not
  // slip to the day before west of Greenwich.
  const timeZone = /^\d{4}-\d{2}-\d{2}$/.test(isoDate) ? "UTC" : undefined;
  try {
    return new Intl.DateTimeFormat(current, { day: "numeric", month: "short", year: "numeric", timeZone }).format(date);
  } catch {
    return "";
  }
}

export { fileName };
