// The validated content the page shows: games, links, footer and the launcher's download page.

export type GameStatus = "available" | "planned";

export interface Game {
  slug: string;
  title: string;
  status: GameStatus;
  capsule: string;
  hero?: string;
  logo?: string;
  heroPosition?: [number, number];
  description?: string;
  variants: string[];
  steamAppIds: number[];
  steamUrl?: string;
  changelogUrl?: string;
  accent?: [number, number, number];
}

export type LinkIcon = "discord" | "patreon" | "steam" | "x" | "youtube" | "members" | "globe";

export interface Link {
  id: string;
  label: string;
  url: string;
  icon: LinkIcon;
}

export interface FooterLink {
  id: string;
  label: string;
  url: string;
}

export interface Content {
  games: Game[];
  links: Link[];
  footer: FooterLink[];
  downloadPage: string;
  /** Image name → data URL, from the downloaded package; other names come from the built-in art. */
  images: Record<string, string>;
}
