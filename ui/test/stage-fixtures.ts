// Small builders for the stage tests: a copy, an account and an offer with
// everything defaulted, so each case only states what it is about.
import type { AccountStatus, GameOffer, InstalledGame, ScanAnswer } from "../src/model";

export const GAME = { slug: "moonlit-harbor", variants: ["Base", "Deluxe"], steamAppIds: [4100010] };

export function copy(over: Partial<InstalledGame> = {}): InstalledGame {
  return {
    variant: "Deluxe",
    version: "0.0.5.1",
    label: "0.0.5.1d",
    channel: "deluxe",
    scope: "Complete",
    source: "launcher",
    health: "ok",
    steamAppId: null,
    dir: "C:\\Games\\Moonlit Harbor",
    running: false,
    saveFolder: null,
    staged: false,
    previous: null,
    recovery: null,
    ...over,
  };
}

export function account(editions: string[] = ["deluxe"], over: Partial<AccountStatus> = {}): AccountStatus {
  return {
    signedIn: true,
    edition: "deluxe",
    membership: "Deluxe",
    username: "wren",
    offline: false,
    games: { "moonlit-harbor": { editions, tester: false } },
    notice: null,
    ...over,
  };
}

export function tester(editions: string[]): AccountStatus {
  return account(editions, { games: { "moonlit-harbor": { editions, tester: true } } });
}

export function offer(label: string, edition = "deluxe", status = "public"): GameOffer {
  return {
    upToDate: false,
    release: { edition, label, status, releaseVersion: label.replace(/[a-z]$/, "") },
    notes: [{ version: label.replace(/[a-z]$/, ""), label, text: "- Fixed the lamp" }],
  };
}

export function scan(...games: InstalledGame[]): ScanAnswer {
  return { games, problems: [], found: [] };
}
