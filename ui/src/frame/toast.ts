// One toast at a time: an error in the player's words, with ways to get help.
import { invoke, log, openUrl, rawError } from "../bridge";
import { copyText } from "../clipboard";
import { allSteamAppIds, footerLink } from "../content";
import { appearing, h } from "../dom";
import { displayText, rawForLog } from "../errors";
import { t } from "../i18n/texts";
import { state, update, type ToastLink } from "../state";

export interface ToastOptions {
  folder?: string;
  link?: ToastLink;
}

let serial = 0;
let outdatedHook: (() => void) | null = null;

/** The launcher-update module asks to hear of errors that say the launcher is too old. */
export function onLauncherOutdated(hook: () => void): void {
  outdatedHook = hook;
}

/** Checks any failure text (toast or job failure) for the "launcher too old" key. */
export function noticeOutdated(raw: string): void {
  if (raw.startsWith("error.install.launcherOutdated")) outdatedHook?.();
}

export function showToast(error: unknown, options: ToastOptions = {}): void {
  const raw = rawError(error);
  log(rawForLog(raw));
  noticeOutdated(raw);
  update(() => {
    state.toast = {
      raw,
      text: displayText(raw),
      folder: options.folder ?? null,
      link: options.link ?? null,
      serial: ++serial,
    };
  });
}

export function dismissToast(): void {
  update(() => {
    state.toast = null;
  });
}

/** The diagnostics report; a report that could not be had says why instead. */
export async function diagnosticsReport(): Promise<string> {
  try {
    return await invoke<string>("diagnostics", { steamAppIds: allSteamAppIds(state.content) });
  } catch (error) {
    return `diagnostics failed: ${rawError(error)}`;
  }
}

/** What a helper needs to see: the raw error, what the player saw, and the
    diagnostics report. Called inside the player's click: the clipboard write
    starts there, with the report still on its way, and "Copied" shows on
    `where` only once the write went through. */
export function copyDetails(raw: string, text: string, where: string): void {
  const details = diagnosticsReport().then((report) => `Error: ${rawForLog(raw)}\n${text}\n\n${report}`);
  copyText(details).then(
    () => flashCopied(where),
    (error: unknown) => log(`copying the details failed: ${rawError(error)}`),
  );
}

let copiedTimer: ReturnType<typeof setTimeout> | undefined;

/** Shows "Copied" on the control that copied, for two seconds. */
export function flashCopied(where: string): void {
  clearTimeout(copiedTimer);
  update(() => {
    state.copied = where;
  });
  copiedTimer = setTimeout(() => update(() => (state.copied = null)), 2000);
}

function openFolder(dir: string): void {
  invoke("open_folder", { dir }).catch((error: unknown) => showToast(error));
}

let roomWatch: ResizeObserver | null = null;

/** How far the toast reaches up from the window's bottom, and over the main area above its foot. */
function measureRoom(toast: HTMLElement): void {
  const foot = document.querySelector(".main-foot");
  // From the layout box: the entry animation's offset must not count.
  const top = (toast.offsetParent?.getBoundingClientRect().top ?? 0) + toast.offsetTop;
  const room = foot ? Math.max(0, foot.getBoundingClientRect().top - top) : toast.offsetHeight;
  const root = document.documentElement.style;
  root.setProperty("--toast-room", `${Math.ceil(room)}px`);
  root.setProperty("--toast-reach", `${Math.ceil(Math.max(0, window.innerHeight - top))}px`);
}

/** The stage, the games view and the gate keep that much room under their
    content, so the toast never covers a button; the room follows the toast's
    size as texts change. */
function keepRoom(toast: HTMLElement | null): void {
  roomWatch?.disconnect();
  if (!toast) {
    document.documentElement.style.removeProperty("--toast-room");
    document.documentElement.style.removeProperty("--toast-reach");
    return;
  }
  if (typeof ResizeObserver === "undefined") return;
  roomWatch ??= new ResizeObserver((entries) => {
    for (const entry of entries) if (entry.target instanceof HTMLElement) measureRoom(entry.target);
  });
  roomWatch.observe(toast);
}

export function renderToast(): HTMLElement | null {
  const element = toastElement();
  keepRoom(element);
  return element;
}

function toastElement(): HTMLElement | null {
  const toast = state.toast;
  if (!toast) return null;
  const help = footerLink(state.content, "help");
  return h(
    "div",
    { class: ["toast", appearing(`toast-${toast.serial}`) && "entering"], "data-testid": "toast", role: "alert", "aria-label": t("toast.label"), "data-area": "toast" },
    h("p", { class: "toast-text", text: toast.text }),
    h(
      "div",
      { class: "toast-actions" },
      toast.folder &&
        h("button", {
          type: "button",
          class: "button small",
          "data-action": "toast-open-folder",
          text: t("toast.openFolder"),
          on: { click: () => openFolder(toast.folder ?? "") },
        }),
      toast.link &&
        h("button", {
          type: "button",
          class: "button small",
          "data-action": "toast-link",
          text: toast.link.label,
          on: { click: () => openUrl(toast.link?.url ?? "") },
        }),
      h("button", {
        type: "button",
        class: "button small",
        "data-action": "toast-copy",
        text: state.copied === "toast" ? t("settings.copied") : t("toast.copyDetails"),
        on: { click: () => copyDetails(toast.raw, toast.text, "toast") },
      }),
      help &&
        h("button", {
          type: "button",
          class: "button small",
          "data-action": "toast-help",
          text: t("toast.discord"),
          on: { click: () => openUrl(help) },
        }),
      h("button", {
        type: "button",
        class: "button small quiet",
        "data-action": "toast-dismiss",
        text: t("toast.dismiss"),
        on: { click: dismissToast },
      }),
    ),
  );
}
