// The only way to the launcher core: window.corvane, as the window shell provides it.

interface CorvaneApi {
  /** The launcher's own version, as the shell knows it. */
  version?: string;
  /** The system the launcher runs on ("linux"); absent on Windows. */
  platform?: string;
  /** How the launcher updates itself: from the feed's installer, or through the system's package manager. */
  updates?: "installer" | "package";
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  openUrl(url: string): Promise<unknown>;
  window: {
    minimize(): Promise<unknown>;
    toggleMaximize(): Promise<unknown>;
    close(): Promise<unknown>;
    startDragging(): Promise<unknown>;
  };
}

declare global {
  interface Window {
    corvane?: CorvaneApi;
  }
}

/** Without the shell (the page opened in a plain browser) every command answers this key. */
const DESKTOP_ONLY = "error.preview.desktopOnly";

function api(): CorvaneApi | undefined {
  return typeof window === "undefined" ? undefined : window.corvane;
}

/** Answers the command's JSON, or rejects with the core's plain error string. */
export function invoke<T = unknown>(command: string, args?: object): Promise<T> {
  const shell = api();
  if (!shell) return Promise.reject(DESKTOP_ONLY);
  return shell.invoke(command, args ?? {}) as Promise<T>;
}

/** The launcher's version, or null outside the launcher. */
export function launcherVersion(): string | null {
  return api()?.version ?? null;
}

/** The system the launcher runs on; Windows unless the shell says otherwise. */
export function launcherPlatform(): string {
  return api()?.platform ?? "windows";
}

/** True where the system's package manager updates the launcher: an update is only pointed to. */
export function updatesThroughPackage(): boolean {
  return api()?.updates === "package";
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): void {
  api()?.listen(event, handler as (payload: unknown) => void);
}

export function openUrl(url: string): void {
  api()
    ?.openUrl(url)
    .catch((error: unknown) => log(`opening a link failed: ${String(error)}`));
}

export const windowControls = {
  minimize: (): void => void api()?.window.minimize().catch(() => undefined),
  toggleMaximize: (): void => void api()?.window.toggleMaximize().catch(() => undefined),
  close: (): void => void api()?.window.close().catch(() => undefined),
  startDragging: (): void => void api()?.window.startDragging().catch(() => undefined),
};

/** Writes a line into the launcher's log; never fails the page. */
export function log(message: string): void {
  invoke("ui_log", { message }).catch(() => undefined);
}

/** The text of whatever a failed command or handler gave us. */
export function rawError(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error === null || error === undefined) return "";
  return String(error);
}
