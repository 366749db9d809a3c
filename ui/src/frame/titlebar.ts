// The window's own title bar: a drag region with the brand, the version, the
// launcher-update button and the window buttons.
import { openUrl, updatesThroughPackage, windowControls } from "../bridge";
import { h } from "../dom";
import { t } from "../i18n/texts";
import { installLauncherUpdate, updatePercent } from "../launcher-update";
import { state } from "../state";
import { icon } from "./icons";

function onControl(event: Event): boolean {
  return event.target instanceof Element && event.target.closest("button, a, input, select") !== null;
}

/** Left-button presses on the bar itself (not on its controls) move the window. */
function startDrag(event: Event): void {
  const press = event as MouseEvent;
  if (press.button !== 0 || press.detail > 1 || onControl(press)) return;
  windowControls.startDragging();
}

/** A double click on the bar maximizes or restores, as title bars do. */
function toggleMaximize(event: Event): void {
  if (!onControl(event)) windowControls.toggleMaximize();
}

/** Where the package manager updates the launcher, the button only leads to the new package. */
function downloadPageButton(version: string): HTMLElement {
  return h("button", {
    type: "button",
    class: "titlebar-update",
    "data-testid": "launcher-update",
    "data-action": "launcher-download-page",
    title: t("app.getUpdateHint"),
    text: t("app.getUpdate", { version }),
    on: { click: () => openUrl(state.content.downloadPage) },
  });
}

function updateButton(): HTMLElement | null {
  const offer = state.launcherUpdate;
  if (offer && updatesThroughPackage()) return downloadPageButton(offer.version);
  const updating = state.launcherUpdating;
  if (!offer && updating === null) return null;
  let label: string;
  if (updating === "restarting") label = t("app.restarting");
  else if (updating) label = t("app.updating", { percent: updatePercent(updating.done, updating.total) });
  else if (state.launcherReady) label = t("app.restartToUpdate");
  else label = t("app.update", { version: offer?.version ?? "" });
  return h("button", {
    type: "button",
    class: ["titlebar-update", updating !== null && "working"],
    "data-testid": "launcher-update",
    "data-action": "launcher-update",
    title: t("app.updateHint"),
    disabled: updating !== null,
    text: label,
    on: { click: () => void installLauncherUpdate(false) },
  });
}

function windowButton(action: "minimize" | "maximize" | "close", run: () => void): HTMLElement {
  return h(
    "button",
    {
      type: "button",
      class: ["window-button", action === "close" && "close"],
      "data-action": `window-${action}`,
      "aria-label": t(`window.${action}`),
      title: t(`window.${action}`),
      on: { click: run },
    },
    icon(action),
  );
}

export function renderTitleBar(): HTMLElement {
  return h(
    "header",
    {
      class: "titlebar",
      "data-testid": "titlebar",
      "data-area": "titlebar",
      on: { mousedown: startDrag, dblclick: toggleMaximize },
    },
    h(
      "div",
      { class: "titlebar-brand" },
      h("img", { class: "brand-mark", src: "/brand/mark.svg", alt: "", draggable: "false" }),
      h("span", { class: "brand-name", text: "Corvane" }),
      state.launcherVersion &&
        h("span", { class: "brand-version", "data-testid": "version", text: `v${state.launcherVersion}` }),
    ),
    h("div", { class: "titlebar-space" }),
    updateButton(),
    h(
      "div",
      { class: "window-buttons" },
      windowButton("minimize", windowControls.minimize),
      windowButton("maximize", windowControls.toggleMaximize),
      windowButton("close", windowControls.close),
    ),
  );
}
