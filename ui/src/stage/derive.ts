// What the stage and the side bar conclude from the scan, the account and the
// offers. Pure: every input is passed in, so the rules stay testable in node.
import type {
  AccountStatus,
  FoundGame,
  GameOffer,
  InstalledGame,
  PublicRelease,
  Release,
  ScanAnswer,
} from "../model";

/** The parts of a catalogue game these rules read. */
export interface GameKey {
  slug: string;
  variants?: string[];
  steamAppIds?: number[];
}

export type Edition = "base" | "deluxe";

/** Parts of a release label, a missing or non-numeric part counting as 0. */
function labelParts(label: string): number[] {
  return label.split(".").map((part) => {
    const n = Number.parseInt(part, 10);
    return Number.isFinite(n) ? n : 0;
  });
}

/** Negative when a is older than b, positive when newer, 0 when equal. */
export function compareLabels(a: string, b: string): number {
  const pa = labelParts(a);
  const pb = labelParts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const diff = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (diff !== 0) return diff;
  }
  return 0;
}

/** True when label a is newer than label b. */
export function isNewer(a: string, b: string): boolean {
  return compareLabels(a, b) > 0;
}

export function editionOf(copy: { channel: string; label: string }): Edition | null {
  const channel = copy.channel.toLowerCase();
  if (channel === "deluxe") return "deluxe";
  if (channel === "base" || channel === "exclusive" || channel === "standard") return "base";
  if (channel !== "") return null;
  // Older builds carry no channel; their label's last letter names the edition.
  if (copy.label.endsWith("d")) return "deluxe";
  if (copy.label.endsWith("e")) return "base";
  return null;
}

function belongsTo(game: GameKey, variant: string): boolean {
  return (game.variants ?? []).includes(variant);
}

/** The launcher copy the stage is about: healthy, newest, by variant order, deluxe first. */
export function bestCopy(game: GameKey, scan: ScanAnswer | null): InstalledGame | null {
  if (!scan) return null;
  const variants = game.variants ?? [];
  const copies = scan.games.filter((c) => c.source === "launcher" && belongsTo(game, c.variant));
  const rank = (c: InstalledGame): number => (c.health === "ok" ? 0 : 1);
  const deluxe = (c: InstalledGame): number => (c.channel.toLowerCase() === "deluxe" ? 0 : 1);
  copies.sort(
    (a, b) =>
      rank(a) - rank(b) ||
      compareLabels(b.version, a.version) ||
      variants.indexOf(a.variant) - variants.indexOf(b.variant) ||
      deluxe(a) - deluxe(b),
  );
  return copies[0] ?? null;
}

export function steamCopy(game: GameKey, scan: ScanAnswer | null): InstalledGame | null {
  if (!scan) return null;
  const ids = game.steamAppIds ?? [];
  return (
    scan.games.find((c) => c.source === "steam" && c.steamAppId !== null && ids.includes(c.steamAppId)) ??
    null
  );
}

/** A copy of this game found outside the launcher's folders, if any. */
export function foundCopy(game: GameKey, scan: ScanAnswer | null): FoundGame | null {
  return scan?.found.find((f) => belongsTo(game, f.variant)) ?? null;
}

export function isOnline(account: AccountStatus | null): boolean {
  return !!account && account.signedIn && !account.offline;
}

export function accountEditions(account: AccountStatus | null, slug: string): string[] {
  return account?.games[slug]?.editions ?? [];
}

export function isTester(account: AccountStatus | null, slug: string): boolean {
  return account?.games[slug]?.tester ?? false;
}

/** The release to update the copy to, or null when it is current or out of reach. */
export function updateOffer(
  copy: InstalledGame | null,
  account: AccountStatus | null,
  offer: GameOffer | null | undefined,
  slug: string,
): Release | null {
  if (!copy || !offer || offer.upToDate || !offer.release) return null;
  const edition = editionOf(copy);
  if (!edition || !isOnline(account) || !accountEditions(account, slug).includes(edition)) return null;
  const release = offer.release;
  if (release.edition !== edition || !isNewer(release.label, copy.label)) return null;
  return release;
}

/** Editions the copy can switch to; a base copy is only for testers. */
export function switchableEditions(
  copy: InstalledGame | null,
  account: AccountStatus | null,
  slug: string,
): string[] {
  if (!copy) return [];
  const edition = editionOf(copy);
  if (!edition || copy.health !== "ok" || !isOnline(account)) return [];
  const tester = isTester(account, slug);
  return accountEditions(account, slug).filter((e) => e !== edition && (tester || e === "deluxe"));
}

/** The newest public release for the copy's edition when it is newer than the copy. */
export function newerPublicRelease(
  copy: InstalledGame | null,
  releases: PublicRelease[],
  slug: string,
): PublicRelease | null {
  if (!copy) return null;
  const edition = editionOf(copy) ?? "base";
  let best: PublicRelease | null = null;
  for (const r of releases) {
    if (r.game !== slug || r.edition !== edition || !isNewer(r.label, copy.label)) continue;
    if (!best || isNewer(r.label, best.label)) best = r;
  }
  return best;
}

// Release candidates the player was offered are remembered as page-storage
// lines, so the stage can still tag an installed candidate after a restart.
export const MAX_CANDIDATES = 20;

export function candidateLine(game: string, edition: string, label: string): string {
  return `${game}/${edition}/${label}`;
}

export function isCandidate(lines: readonly string[], copy: InstalledGame | null, slug: string): boolean {
  if (!copy) return false;
  const edition = editionOf(copy);
  return !!edition && lines.includes(candidateLine(slug, edition, copy.label));
}

/** Adds a line once, dropping the oldest beyond the limit. */
export function rememberCandidate(lines: readonly string[], line: string): string[] {
  if (lines.includes(line)) return [...lines];
  return [...lines, line].slice(-MAX_CANDIDATES);
}

/** Forgets candidates that a public release has caught up with. */
export function dropReleasedCandidates(lines: readonly string[], releases: PublicRelease[]): string[] {
  return lines.filter((line) => {
    const [game, edition, label] = line.split("/");
    if (game === undefined || edition === undefined || label === undefined) return false;
    return !releases.some((r) => r.game === game && r.edition === edition && !isNewer(label, r.label));
  });
}
