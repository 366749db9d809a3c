// What the launcher core answers and sends; the page only reads these.

export interface InstalledGame {
  variant: string;
  version: string;
  label: string;
  channel: string;
  scope: string;
  source: "launcher" | "steam";
  health: string; // "ok" or "exe-missing"
  steamAppId: number | null;
  dir: string;
  running: boolean;
  saveFolder: string | null;
  staged: boolean;
  previous: string | null;
  recovery: string | null;
}

export interface FolderProblem {
  kind: string; // "missing" or "not-a-game"
  dir: string;
}

export interface FoundGame {
  variant: string;
  label: string;
  dir: string;
}

export interface ScanAnswer {
  games: InstalledGame[];
  problems: FolderProblem[];
  found: FoundGame[];
}

export interface SettingsView {
  libraryDir: string | null;
  locatedDirs: string[];
  showAdult: boolean;
  downloadLimit: number;
}

export interface AccountGame {
  editions: string[];
  tester: boolean;
}

export interface AccountStatus {
  signedIn: boolean;
  edition: string | null;
  membership: string | null;
  username: string | null;
  offline: boolean;
  games: Record<string, AccountGame>;
  notice: string | null;
}

export interface NewsItem {
  id: string;
  headline: string;
  description: string;
  url: string;
  date: string;
  imageUrl: string;
}

export interface Release {
  edition: string;
  label: string;
  status: string; // "candidate" marks a release candidate
  releaseVersion: string;
}

export interface Note {
  version: string;
  label: string;
  text: string;
}

export interface GameOffer {
  upToDate: boolean;
  release: Release | null;
  notes: Note[];
}

export interface PublicRelease {
  game: string;
  edition: string;
  label: string;
  releaseVersion: string;
}

export interface InstallPrompt {
  game: string;
  edition: string;
  label: string;
  candidate: boolean;
  dir: string;
  needed: number;
  free: number | null;
  problem: string | null;
}

/** How long a game (by the variant of its build) was played, and when last. */
export interface PlayedTime {
  variant: string;
  playedMs: number;
  /** Seconds since 1970-01-01 UTC. */
  lastPlayed: number;
}

export interface UninstallPrompt {
  game: string;
  dir: string;
  bytes: number;
  kept: number;
}

/** The answer of a file check: counts, and up to 8 paths, damaged ones first. */
export interface VerifyResult {
  ok: number;
  damaged: number;
  missing: number;
  files: string[];
}

export interface JobProgress {
  game: string;
  kind: string; // "install", "update", "repair", "verify", "restore", "uninstall", …
  dir: string;
  phase: string; // checking, preparing, waiting, downloading, installing, verifying, removing
  done: number;
  /** Bytes received so far, the range still arriving included; absent from older cores. */
  received?: number;
  total: number;
  paused: boolean;
}

export interface JobResult {
  result: "done" | "cancelled";
  label: string;
  downloaded: number;
}

export interface LauncherOffer {
  version: string;
  automatic: boolean;
}

/** The content package as the core hands it over (documents not yet checked). */
export interface ContentAnswer {
  catalog: unknown;
  links: unknown;
  launcher: unknown;
  images: Record<string, string>;
  strings: Record<string, unknown>;
}
