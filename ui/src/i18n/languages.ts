// The page's languages and the automatic choice from the browser's preferences.

export interface Language {
  code: string;
  /** The language's own name, as shown in the settings. */
  name: string;
}

export const LANGUAGES: readonly Language[] = [
  { code: "en", name: "English" },
  { code: "fr", name: "Français" },
  { code: "it", name: "Italiano" },
  { code: "de", name: "Deutsch" },
  { code: "es-ES", name: "Español (España)" },
  { code: "es-419", name: "Español (Latinoamérica)" },
  { code: "pt-BR", name: "Português (Brasil)" },
  { code: "pt-PT", name: "Português (Portugal)" },
  { code: "pl", name: "Polski" },
  { code: "tr", name: "Türkçe" },
  { code: "ru", name: "Русский" },
  { code: "ja", name: "日本語" },
  { code: "ko", name: "한국어" },
  { code: "zh-Hans", name: "简体中文" },
  { code: "zh-Hant", name: "繁體中文" },
];

const SAME_AS_PRIMARY = new Set(["en", "fr", "it", "de", "pl", "tr", "ru", "ja", "ko"]);

/** The code as written in storage, matched without regard to case. */
export function knownLanguage(code: string | null | undefined): string | null {
  if (!code) return null;
  const lower = code.toLowerCase();
  return LANGUAGES.find((language) => language.code.toLowerCase() === lower)?.code ?? null;
}

export function fileName(code: string): string {
  return code.toLowerCase();
}

interface Tag {
  primary: string;
  script: string;
  region: string;
}

function parseTag(tag: string): Tag {
  const [primary = "", ...rest] = tag.split(/[-_]/);
  let script = "";
  let region = "";
  for (const part of rest) {
    if (!script && !region && /^[A-Za-z]{4}$/.test(part)) script = part.toLowerCase();
    else if (!region && /^([A-Za-z]{2}|\d{3})$/.test(part)) region = part.toUpperCase();
  }
  return { primary: primary.toLowerCase(), script, region };
}

function languageForTag(tag: string): string | null {
  const { primary, script, region } = parseTag(tag);
  if (SAME_AS_PRIMARY.has(primary)) return primary;
  if (primary === "es") return region === "" || region === "ES" ? "es-ES" : "es-419";
  if (primary === "pt") return region === "PT" ? "pt-PT" : "pt-BR";
  if (primary === "zh") {
    return script === "hant" || ["TW", "HK", "MO"].includes(region) ? "zh-Hant" : "zh-Hans";
  }
  return null;
}

/** The first preferred language whose primary subtag is known decides; none gives English. */
export function automaticLanguage(preferred: readonly string[]): string {
  for (const tag of preferred) {
    const code = languageForTag(tag);
    if (code) return code;
  }
  return "en";
}
