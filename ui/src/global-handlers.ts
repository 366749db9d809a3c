// Document-wide handlers of the frame, installed once: Escape for the gate and
// the settings drawer, and the focus held inside open dialogs. The stage
// installs its own for the manage menu and its panels.
import { gateShown, dismissGate } from "./frame/gate";
import { closeSettings } from "./frame/settings-open";
import { state } from "./state";

function openDialog(): HTMLElement | null {
  return document.querySelector<HTMLElement>(".gate [role=dialog], .drawer[role=dialog]");
}

function focusable(container: HTMLElement): HTMLElement[] {
  const selector = "button:not(:disabled), [href], input:not(:disabled), select:not(:disabled), [tabindex]:not([tabindex='-1'])";
  return [...container.querySelectorAll<HTMLElement>(selector)].filter((el) => el.offsetParent !== null || el === document.activeElement);
}

/** Tab and Shift+Tab go round inside an open dialog (and a toast shown over it). */
function holdFocus(event: KeyboardEvent): void {
  const dialog = openDialog();
  if (!dialog) return;
  const toast = document.querySelector<HTMLElement>("[data-testid=toast]");
  const items = [...focusable(dialog), ...(toast ? focusable(toast) : [])];
  const first = items[0];
  const last = items[items.length - 1];
  if (!first || !last) return;
  const active = document.activeElement;
  if (!active || !items.includes(active as HTMLElement)) {
    event.preventDefault();
    first.focus();
  } else if (event.shiftKey && active === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

function onEscape(): void {
  if (gateShown(state)) {
    if (!state.signingIn) dismissGate();
    return;
  }
  if (state.settingsOpen) closeSettings();
}

export function installGlobalHandlers(): void {
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") onEscape();
    else if (event.key === "Tab") holdFocus(event);
  });
}
