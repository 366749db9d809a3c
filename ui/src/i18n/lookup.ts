// Text lookup over the built-in and downloaded tables; pure, so it is tested without a page.

export type Table = Record<string, string>;

/** Tables keyed by the language's file name (its code in lower case). */
export interface TextSources {
  builtIn: Record<string, Table>;
  downloaded: Record<string, Table>;
}

export type Values = Record<string, string | number>;

/**
 * The downloaded table of the language, its built-in table, the downloaded
 * English table, the built-in English table; undefined when none has the key.
 */
export function findText(sources: TextSources, language: string, key: string): string | undefined {
  const file = language.toLowerCase();
  return (
    sources.downloaded[file]?.[key] ??
    sources.builtIn[file]?.[key] ??
    sources.downloaded.en?.[key] ??
    sources.builtIn.en?.[key]
  );
}

/** Replaces "{name}" by its value; names without a value stay as written. */
export function fill(text: string, values?: Values): string {
  if (!values) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

export function lookup(sources: TextSources, language: string, key: string, values?: Values): string {
  return fill(findText(sources, language, key) ?? key, values);
}

export function pluralCategory(language: string, count: number): Intl.LDMLPluralRule {
  try {
    return new Intl.PluralRules(language).select(count);
  } catch {
    return "other";
  }
}

/** "{key}.{category}", then "{key}.other", then the key; the count is a placeholder too. */
export function lookupPlural(
  sources: TextSources,
  language: string,
  key: string,
  count: number,
  values?: Values,
): string {
  const all: Values = { count, ...values };
  const text =
    findText(sources, language, `${key}.${pluralCategory(language, count)}`) ??
    findText(sources, language, `${key}.other`) ??
    key;
  return fill(text, all);
}
