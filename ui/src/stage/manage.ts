// The manage menu: the copy's less frequent actions, under its button.
import { h } from "../dom";
import { focusAfterRebuild } from "../dom";
import { t } from "../i18n/texts";
import { state, update } from "../state";
import type { MenuItem } from "./choice";
import { resolve } from "./resolve";

/** Keeps the menu this far inside the stage on either side. */
const EDGE = 16;
const GAP = 8;

export type Handlers = Record<string, () => void>;

export function toggleManage(): void {
  const opening = !state.manageOpen;
  focusAfterRebuild(opening ? '#manage-menu [role="menuitem"]:not(:disabled)' : '[data-action="manage"]');
  update(() => {
    state.manageOpen = opening;
    if (opening) {
      state.detailsOpen = false;
      state.notesOpen = false;
    }
  });
}

export function closeManage(returnFocus: boolean): void {
  if (!state.manageOpen) return;
  if (returnFocus) focusAfterRebuild('[data-action="manage"]');
  update(() => (state.manageOpen = false));
}

/** Arrow keys walk the items; Home and End jump; Tab leaves and closes. */
function onMenuKey(event: KeyboardEvent): void {
  const menu = event.currentTarget as HTMLElement;
  const items = [...menu.querySelectorAll<HTMLElement>('[role="menuitem"]:not(:disabled)')];
  const at = items.indexOf(document.activeElement as HTMLElement);
  const move = (to: number): void => {
    event.preventDefault();
    items[(to + items.length) % items.length]?.focus();
  };
  if (event.key === "ArrowDown") move(at + 1);
  else if (event.key === "ArrowUp") move(at - 1);
  else if (event.key === "Home") move(0);
  else if (event.key === "End") move(items.length - 1);
  else if (event.key === "Tab") closeManage(false);
}

function item(entry: MenuItem, handlers: Handlers): HTMLElement {
  const run = handlers[entry.action];
  return h(
    "button",
    {
      type: "button",
      role: "menuitem",
      class: "menu-item",
      "data-action": entry.action,
      disabled: entry.disabled,
      on: {
        click: () => {
          closeManage(false);
          run?.();
        },
      },
    },
    h("span", { class: "menu-item-label", text: resolve(entry.label) }),
    entry.tag && h("span", { class: "tag", text: resolve(entry.tag) }),
    entry.hint && h("span", { class: "menu-item-hint", text: resolve(entry.hint) }),
  );
}

export function renderManage(items: MenuItem[], handlers: Handlers): HTMLElement {
  const open = state.manageOpen;
  return h(
    "div",
    { class: "manage", "data-area": "manage" },
    h(
      "button",
      {
        type: "button",
        class: ["button", "secondary", "manage-button", open && "open"],
        "data-action": "manage",
        "aria-haspopup": "menu",
        "aria-expanded": open ? "true" : "false",
        "aria-controls": open ? "manage-menu" : undefined,
        on: { click: toggleManage },
      },
      h("span", { text: t("stage.manage") }),
      h("span", { class: "chevron", "aria-hidden": "true" }),
    ),
    open &&
      h(
        "div",
        { class: "menu", id: "manage-menu", role: "menu", "aria-label": t("stage.manage"), on: { keydown: (event) => onMenuKey(event as KeyboardEvent) } },
        items.map((entry) => item(entry, handlers)),
      ),
  );
}

/** Places the open menu under its button, inside the stage's edges; above it when there is no room below. */
export function placeManageMenu(stage: HTMLElement): void {
  const menu = stage.querySelector<HTMLElement>("#manage-menu");
  const button = stage.querySelector<HTMLElement>('[data-action="manage"]');
  const anchor = menu?.offsetParent;
  if (!menu || !button || !(anchor instanceof HTMLElement)) return;
  const stageBox = stage.getBoundingClientRect();
  const buttonBox = button.getBoundingClientRect();
  const anchorBox = anchor.getBoundingClientRect();
  const width = menu.offsetWidth;
  const height = menu.offsetHeight;
  const minLeft = stageBox.left + EDGE;
  const maxLeft = stageBox.right - EDGE - width;
  const left = Math.max(minLeft, Math.min(buttonBox.left, maxLeft));
  const below = buttonBox.bottom + GAP;
  const top = below + height <= stageBox.bottom - EDGE ? below : Math.max(stageBox.top + EDGE, buttonBox.top - GAP - height);
  menu.style.setProperty("right", "auto");
  menu.style.setProperty("left", `${left - anchorBox.left}px`);
  menu.style.setProperty("top", `${top - anchorBox.top}px`);
}
