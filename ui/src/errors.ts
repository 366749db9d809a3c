// Turns what a command answered into the text a player reads and the text the log keeps.
import { hasText, t } from "./i18n/texts";

const KEYED = /^(error\.[A-Za-z.]+)(?:\|([\s\S]*))?$/;

/** A pair of parentheses left empty once {detail} is gone, with the blank before it. */
const EMPTY_PARENS = /\s*(\(\s*\)|（\s*）)/g;

export function errorKey(raw: string): string | null {
  return KEYED.exec(raw)?.[1] ?? null;
}

/** The text as received, or "unknown error" when there was none. */
export function rawForLog(raw: string): string {
  return raw === "" ? "unknown error" : raw;
}

export function displayText(raw: string): string {
  const match = KEYED.exec(raw);
  if (match?.[1] && hasText(match[1])) {
    const detail = match[2] ?? "";
    return t(match[1]).split("{detail}").join(detail).replace(EMPTY_PARENS, "");
  }
  return raw === "" ? t("error.generic") : raw;
}
