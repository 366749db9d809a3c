// The page's one state record. Every handler changes it through update(),
// which asks for one rebuild of the whole tree on the next animation frame.
import type { Content } from "./content-model";
import { builtInContent } from "./content";
import type { Painting } from "./frame/particles";
import type {
  AccountStatus,
  GameOffer,
  InstallPrompt,
  JobProgress,
  LauncherOffer,
  NewsItem,
  PlayedTime,
  PublicRelease,
  ScanAnswer,
  SettingsView,
  UninstallPrompt,
  VerifyResult,
} from "./model";

export type View = "game" | "all";

/** A failed game action, kept per game until it is retried or dismissed. */
export interface JobFailure {
  raw: string;
  retry: (() => void) | null;
  dir: string | null;
}

export interface SwitchPrompt {
  game: string;
  dir: string;
  edition: string;
  label: string;
}

export interface Uninstalled {
  kept: number;
  dir: string;
}

export interface ToastLink {
  label: string;
  url: string;
}

export interface Toast {
  raw: string;
  text: string;
  folder: string | null;
  link: ToastLink | null;
  /** Raises on each toast so a repeated error still reads as new. */
  serial: number;
}

/** null: idle; a pair while preparing or installing; "restarting" once the installer runs. */
export type LauncherUpdating = null | { done: number; total: number } | "restarting";

export interface Shortcuts {
  desktop: boolean;
  startMenu: boolean;
}

export interface PageState {
  view: View;
  selected: string;
  scan: ScanAnswer;
  settings: SettingsView | null;
  account: AccountStatus;
  accountKnown: boolean;
  signingIn: boolean;
  gateDismissed: boolean;
  news: NewsItem[];
  newsIndex: number;
  launcherVersion: string | null;
  launcherUpdate: LauncherOffer | null;
  launcherUpdating: LauncherUpdating;
  launcherReady: boolean;
  content: Content;
  job: JobProgress | null;
  jobFailures: Record<string, JobFailure>;
  offers: Record<string, GameOffer>;
  publicReleases: PublicRelease[];
  played: PlayedTime[];
  /** Per game folder. */
  verified: Record<string, VerifyResult>;
  installPrompt: InstallPrompt | null;
  uninstallPrompt: UninstallPrompt | null;
  switchPrompt: SwitchPrompt | null;
  uninstalled: Record<string, Uninstalled>;
  busy: boolean;
  settingsOpen: boolean;
  manageOpen: boolean;
  detailsOpen: boolean;
  notesOpen: boolean;
  toast: Toast | null;
  /** Which control just copied something ("toast", "details", "diagnostics"); cleared after two seconds. */
  copied: string | null;
  shortcuts: Shortcuts;
  /** How the shell paints the page, as it last said. */
  painting: Painting;
}

export function signedOutAccount(offline = false): AccountStatus {
  return {
    signedIn: false,
    edition: null,
    membership: null,
    username: null,
    offline,
    games: {},
    notice: null,
  };
}

export function initialState(): PageState {
  const content = builtInContent();
  return {
    view: "game",
    selected: content.games[0]?.slug ?? "",
    scan: { games: [], problems: [], found: [] },
    settings: null,
    account: signedOutAccount(),
    accountKnown: false,
    signingIn: false,
    gateDismissed: false,
    news: [],
    newsIndex: 0,
    launcherVersion: null,
    launcherUpdate: null,
    launcherUpdating: null,
    launcherReady: false,
    content,
    job: null,
    jobFailures: {},
    offers: {},
    publicReleases: [],
    played: [],
    verified: {},
    installPrompt: null,
    uninstallPrompt: null,
    switchPrompt: null,
    uninstalled: {},
    busy: false,
    settingsOpen: false,
    manageOpen: false,
    detailsOpen: false,
    notesOpen: false,
    toast: null,
    copied: null,
    shortcuts: { desktop: true, startMenu: true },
    painting: "software",
  };
}

export const state: PageState = initialState();

type Renderer = () => void;
let renderer: Renderer | null = null;
let scheduled = false;
/** When the pointer went down (0: it is up); a press longer than the limit no longer holds rebuilds back. */
let pressedAt = 0;
let heldBack = false;
const PRESS_LIMIT_MS = 800;

function pressHeld(): boolean {
  return pressedAt !== 0 && performance.now() - pressedAt < PRESS_LIMIT_MS;
}

/** main.ts hands over the function that rebuilds the tree. */
export function setRenderer(render: Renderer): void {
  renderer = render;
}

/**
 * A rebuild between a press and its release would replace the pressed
 * button, and the click would be lost; rebuilds wait for the release, but
 * not for long: a press that starts a window drag never sees its release.
 */
export function holdRebuildsWhilePressed(): void {
  document.addEventListener("pointerdown", () => (pressedAt = performance.now()), true);
  const release = (): void => {
    pressedAt = 0;
    if (!heldBack) return;
    heldBack = false;
    // After the click that follows this release has run.
    setTimeout(() => update(), 0);
  };
  document.addEventListener("pointerup", release, true);
  document.addEventListener("pointercancel", release, true);
  window.addEventListener("blur", release);
}

/** Applies the change and schedules one rebuild; several updates in a frame give one rebuild. */
export function update(change?: () => void): void {
  change?.();
  if (scheduled || !renderer) return;
  scheduled = true;
  const run = (): void => {
    scheduled = false;
    if (pressHeld()) {
      heldBack = true;
      setTimeout(() => update(), PRESS_LIMIT_MS);
      return;
    }
    renderer?.();
  };
  if (typeof requestAnimationFrame === "function" && !document.hidden) requestAnimationFrame(run);
  else setTimeout(run, 0);
}
