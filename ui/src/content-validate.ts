// Checks the package documents as the page reads them. Anything that breaks a
// required rule refuses the whole package (the caller keeps what it had);
// optional members that are wrong are dropped one by one.
import type { Content, FooterLink, Game, GameStatus, Link, LinkIcon } from "./content-model";

type Json = Record<string, unknown>;

const SLUG = /^[a-z0-9-]{1,64}$/;
const IMAGE_NAME = /^[a-z0-9-]+\.(webp|png|jpg)$/;
const ICONS: readonly LinkIcon[] = ["discord", "patreon", "steam", "x", "youtube", "members", "globe"];

function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function isText(value: unknown, max: number): value is string {
  return typeof value === "string" && value.length >= 1 && value.length <= max;
}

export function isHttpsAddress(value: unknown): value is string {
  return typeof value === "string" && value.length <= 500 && value.startsWith("https://");
}

function isImageName(value: unknown): value is string {
  return typeof value === "string" && IMAGE_NAME.test(value);
}

function isNumberIn(value: unknown, low: number, high: number, integer: boolean): value is number {
  return (
    typeof value === "number" &&
    Number.isFinite(value) &&
    value >= low &&
    value <= high &&
    (!integer || Number.isInteger(value))
  );
}

function tupleOf<T extends number[]>(value: unknown, size: number, ok: (item: unknown) => boolean): T | undefined {
  if (!Array.isArray(value) || value.length !== size || !value.every(ok)) return undefined;
  return [...value] as T;
}

/** Reads one game; null refuses the package, "draft" skips it. */
function readGame(value: unknown): Game | "draft" | null {
  if (!isObject(value)) return null;
  const { slug, title, capsule, status } = value;
  if (typeof slug !== "string" || !SLUG.test(slug) || !isText(title, 200) || !isImageName(capsule)) return null;
  if (status === "draft") return "draft";
  if (status !== "available" && status !== "planned") return null;
  const game: Game = {
    slug,
    title,
    status: status as GameStatus,
    capsule,
    variants: Array.isArray(value.variants) ? value.variants.filter((v): v is string => isText(v, 80)) : [],
    steamAppIds: Array.isArray(value.steamAppIds)
      ? value.steamAppIds.filter((id): id is number => typeof id === "number" && Number.isSafeInteger(id) && id > 0)
      : [],
  };
  if (isImageName(value.hero)) game.hero = value.hero;
  if (isImageName(value.logo)) game.logo = value.logo;
  const position = tupleOf<[number, number]>(value.heroPosition, 2, (n) => isNumberIn(n, 0, 100, false));
  if (position) game.heroPosition = position;
  if (isText(value.description, 600)) game.description = value.description;
  if (isHttpsAddress(value.steamUrl)) game.steamUrl = value.steamUrl;
  if (isHttpsAddress(value.changelogUrl)) game.changelogUrl = value.changelogUrl;
  const accent = tupleOf<[number, number, number]>(value.accent, 3, (n) => isNumberIn(n, 0, 255, true));
  if (accent) game.accent = accent;
  return game;
}

export function readCatalog(value: unknown): Game[] | null {
  if (!isObject(value) || !Array.isArray(value.games) || value.games.length === 0) return null;
  const games: Game[] = [];
  for (const item of value.games) {
    const game = readGame(item);
    if (game === null) return null;
    if (game !== "draft") games.push(game);
  }
  return games.length > 0 ? games : null;
}

function readLink(value: unknown): Link | null {
  if (!isObject(value)) return null;
  const { id, label, url, icon } = value;
  if (!isText(id, 40) || !isText(label, 200) || !isHttpsAddress(url)) return null;
  if (typeof icon !== "string" || !ICONS.includes(icon as LinkIcon)) return null;
  return { id, label, url, icon: icon as LinkIcon };
}

function readFooterLink(value: unknown): FooterLink | null {
  if (!isObject(value)) return null;
  const { id, label, url } = value;
  if (!isText(id, 40) || !isText(label, 40) || !isHttpsAddress(url)) return null;
  return { id, label, url };
}

export function readLinks(value: unknown): { links: Link[]; footer: FooterLink[] } | null {
  if (!isObject(value) || !Array.isArray(value.links) || !Array.isArray(value.footer)) return null;
  const links = value.links.map(readLink).filter((l): l is Link => l !== null);
  const footer = value.footer.map(readFooterLink).filter((l): l is FooterLink => l !== null);
  if (!footer.some((l) => l.id === "help")) return null;
  return { links, footer };
}

export function readLauncher(value: unknown): string | null {
  return isObject(value) && isHttpsAddress(value.downloadPage) ? value.downloadPage : null;
}

function readImages(value: unknown): Record<string, string> {
  const images: Record<string, string> = {};
  if (!isObject(value)) return images;
  for (const [name, url] of Object.entries(value)) {
    if (typeof url === "string" && url.startsWith("data:image/")) images[name] = url;
  }
  return images;
}

/** The whole package, or null when any required document fails its rules. */
export function validateContent(
  catalog: unknown,
  links: unknown,
  launcher: unknown,
  images: Record<string, string> = {},
): Content | null {
  const games = readCatalog(catalog);
  const linkLists = readLinks(links);
  const downloadPage = readLauncher(launcher);
  if (!games || !linkLists || downloadPage === null) return null;
  return { games, ...linkLists, downloadPage, images: readImages(images) };
}

const TEXT_KEY = /^[A-Za-z0-9_.-]{1,100}$/;

/** A text table keeps only well-formed keys with texts of at most 2,000 characters. */
export function readTextTable(value: unknown): Record<string, string> {
  const table: Record<string, string> = {};
  if (!isObject(value)) return table;
  for (const [key, text] of Object.entries(value)) {
    if (TEXT_KEY.test(key) && typeof text === "string" && text.length <= 2000) table[key] = text;
  }
  return table;
}
