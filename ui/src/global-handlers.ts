// Document-wide handlers, installed once: Escape, presses outside popups, the
// focus held inside open dialogs, and the refresh when the window regains focus.
import { gateShown, dismissGate } from "./frame/gate";
import { closeSettings } from "./frame/settings-open";
import { state, update } from "./state";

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
  if (gateShown(state) && !state.signingIn) {
    dismissGate();
    return;
  }
  if (state.settingsOpen && !gateShown(state)) closeSettings();
  if (state.manageOpen || state.detailsOpen) {
    update(() => {
      state.manageOpen = false;
      state.detailsOpen = false;
    });
  }
}

/** Presses outside the manage menu or a details panel close them. */
function onPointerDown(event: PointerEvent): void {
  const target = event.target instanceof Element ? event.target : null;
  if (!target) return;
  const closeManage = state.manageOpen && !target.closest('[data-area="manage"], [data-action="manage"]');
  const closeDetails = state.detailsOpen && !target.closest('[data-area="details"], [data-action="details"]');
  if (closeManage || closeDetails) {
    update(() => {
      if (closeManage) state.manageOpen = false;
      if (closeDetails) state.detailsOpen = false;
    });
  }
}

export function installGlobalHandlers(): void {
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") onEscape();
    else if (event.key === "Tab") holdFocus(event);
  });
  document.addEventListener("pointerdown", onPointerDown);
}
