// The short line under a game's title in the side bar and the tiles.
import type { Game } from "../content-model";
import { t } from "../i18n/texts";
import type { InstalledGame, ScanAnswer } from "../model";
import { bestCopy, editionOf, steamCopy } from "../stage/derive";

export function editionLabel(edition: string | null, fallback: string): string {
  if (edition === "base") return t("edition.base");
  if (edition === "deluxe") return t("edition.deluxe");
  return edition ?? fallback;
}

export function installedText(copy: InstalledGame): string {
  return t("status.installed", { edition: editionLabel(editionOf(copy), copy.variant), version: copy.label });
}

export function statusLine(game: Game, scan: ScanAnswer): string {
  if (game.status === "planned") return t("status.planned");
  const copy = bestCopy(game, scan);
  if (copy) return copy.health === "ok" ? installedText(copy) : t("status.needsAttention");
  if (steamCopy(game, scan)) return t("status.onSteam");
  return t("status.notInstalled");
}

/** "Saga: The Return" is shown as "Saga:" over "The Return". */
export function titleParts(title: string): [string, string | null] {
  const at = title.indexOf(": ");
  if (at < 0) return [title, null];
  return [title.slice(0, at + 1), title.slice(at + 2)];
}
