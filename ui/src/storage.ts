// Page preferences in the webview's local storage, every key prefixed "ag.".
// A value equal to its default is stored as an absent key, and storage that
// fails (full, refused, missing) never fails the page: reads give the default.

export type PrefName = "lang" | "motion" | "sounds" | "game" | "onPlay" | "shortcuts" | "candidates" | "autoUpdate";

export type OnPlay = "keep" | "minimize" | "close";

export interface ShortcutChoice {
  desktop: boolean;
  startMenu: boolean;
}

const MAX_CANDIDATES = 20;

let backend: () => Storage | null = () => (typeof localStorage === "undefined" ? null : localStorage);

/** Tests hand in a stand-in. */
export function useStorage(source: () => Storage | null): void {
  backend = source;
}

function read(name: PrefName): string | null {
  try {
    return backend()?.getItem(`ag.${name}`) ?? null;
  } catch {
    return null;
  }
}

function write(name: PrefName, value: string, fallback: string): void {
  try {
    const store = backend();
    if (!store) return;
    if (value === fallback) store.removeItem(`ag.${name}`);
    else store.setItem(`ag.${name}`, value);
  } catch {
    // Preferences are a comfort; a refusing store leaves the defaults in force.
  }
}

/** The chosen language code, or null for automatic. */
export function languagePref(): string | null {
  return read("lang") || null;
}

export function setLanguagePref(code: string | null): void {
  write("lang", code ?? "", "");
}

export function motionOn(): boolean {
  return read("motion") !== "off";
}

export function setMotion(on: boolean): void {
  write("motion", on ? "on" : "off", "on");
}

export function soundsOn(): boolean {
  return read("sounds") === "on";
}

export function setSounds(on: boolean): void {
  write("sounds", on ? "on" : "off", "off");
}

export function autoUpdateOn(): boolean {
  return read("autoUpdate") !== "off";
}

export function setAutoUpdate(on: boolean): void {
  write("autoUpdate", on ? "on" : "off", "on");
}

export function gamePref(): string | null {
  return read("game") || null;
}

/** The first game is the default, so choosing it clears the key. */
export function setGamePref(slug: string, firstGame: string): void {
  write("game", slug, firstGame);
}

export function onPlayPref(): OnPlay {
  const value = read("onPlay");
  return value === "minimize" || value === "close" ? value : "keep";
}

export function setOnPlayPref(value: OnPlay): void {
  write("onPlay", value, "keep");
}

export function shortcutsPref(): ShortcutChoice {
  const value = read("shortcuts");
  if (value === null) return { desktop: true, startMenu: true };
  const parts = value.split(",");
  return { desktop: parts.includes("desktop"), startMenu: parts.includes("startMenu") };
}

export function setShortcutsPref(choice: ShortcutChoice): void {
  const value = [choice.desktop && "desktop", choice.startMenu && "startMenu"].filter(Boolean).join(",");
  write("shortcuts", value, "desktop,startMenu");
}

/** Lines "{game}/{edition}/{label}", oldest first. */
export function candidatesPref(): string[] {
  const value = read("candidates");
  return value ? value.split("\n").filter((line) => line.length > 0) : [];
}

export function setCandidatesPref(lines: string[]): void {
  write("candidates", lines.slice(-MAX_CANDIDATES).join("\n"), "");
}
