import { beforeEach, describe, expect, it } from "vitest";
import {
  autoUpdateOn,
  candidatesPref,
  languagePref,
  motionOn,
  onPlayPref,
  setAutoUpdate,
  setCandidatesPref,
  setGamePref,
  setLanguagePref,
  setMotion,
  setOnPlayPref,
  setShortcutsPref,
  setSounds,
  shortcutsPref,
  soundsOn,
  useStorage,
} from "../src/storage";

/** The part of Storage the page uses, in memory. */
class MemoryStorage implements Storage {
  items = new Map<string, string>();
  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value);
  }
}

describe("page storage", () => {
  let store: MemoryStorage;
  beforeEach(() => {
    store = new MemoryStorage();
    useStorage(() => store);
  });

  it("reads the defaults from an empty store", () => {
    expect([languagePref(), motionOn(), soundsOn(), autoUpdateOn(), onPlayPref()]).toEqual([null, true, false, true, "keep"]);
    expect(shortcutsPref()).toEqual({ desktop: true, startMenu: true });
    expect(candidatesPref()).toEqual([]);
  });

  it("stores a changed value under its ag. key and the default again as an absent key", () => {
    const changes: [() => void, string, string, () => void][] = [
      [() => setLanguagePref("de"), "ag.lang", "de", () => setLanguagePref(null)],
      [() => setMotion(false), "ag.motion", "off", () => setMotion(true)],
      [() => setSounds(true), "ag.sounds", "on", () => setSounds(false)],
      [() => setAutoUpdate(false), "ag.autoUpdate", "off", () => setAutoUpdate(true)],
      [() => setOnPlayPref("close"), "ag.onPlay", "close", () => setOnPlayPref("keep")],
      [() => setGamePref("ember-tide", "moonlit-harbor"), "ag.game", "ember-tide", () => setGamePref("moonlit-harbor", "moonlit-harbor")],
      [() => setShortcutsPref({ desktop: false, startMenu: true }), "ag.shortcuts", "startMenu", () => setShortcutsPref({ desktop: true, startMenu: true })],
    ];
    for (const [change, key, value, reset] of changes) {
      change();
      expect(store.getItem(key)).toBe(value);
      reset();
      expect(store.items.has(key)).toBe(false);
    }
  });

  it("keeps no shortcut as an empty value, not as the default", () => {
    setShortcutsPref({ desktop: false, startMenu: false });
    expect(store.getItem("ag.shortcuts")).toBe("");
    expect(shortcutsPref()).toEqual({ desktop: false, startMenu: false });
  });

  it("keeps the newest 20 candidate lines", () => {
    setCandidatesPref(Array.from({ length: 22 }, (_, i) => `g/deluxe/0.0.${i}`));
    expect(candidatesPref()).toHaveLength(20);
    expect(candidatesPref()[0]).toBe("g/deluxe/0.0.2");
  });

  it("never fails when the store refuses", () => {
    const refusing = new MemoryStorage();
    refusing.getItem = () => {
      throw new Error("SecurityError");
    };
    refusing.setItem = () => {
      throw new Error("QuotaExceededError");
    };
    useStorage(() => refusing);
    expect(() => setMotion(false)).not.toThrow();
    expect(motionOn()).toBe(true);
    useStorage(() => {
      throw new Error("no storage");
    });
    expect(soundsOn()).toBe(false);
  });
});
