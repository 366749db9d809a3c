// Lays out the whole window from the state: title bar, side bar, main area,
// and the layers above them (toast, settings drawer, welcome gate).
import { focusAfterRebuild, h, rebuild } from "./dom";
import { renderAllGames } from "./frame/all-games";
import { gateShown, renderGate } from "./frame/gate";
import { renderLinksRow, renderStatusBar } from "./frame/links";
import { renderSettings } from "./frame/settings";
import { renderSideBar } from "./frame/sidebar";
import { renderTitleBar } from "./frame/titlebar";
import { renderToast } from "./frame/toast";
import { language } from "./i18n/texts";
import { renderStage } from "./stage/stage";
import { state } from "./state";

let gateWasShown = false;
let wasSigningIn = false;

/** When the gate appears or its buttons change, the focus goes to its main button. */
function moveFocusIntoGate(shown: boolean): void {
  if (shown && (!gateWasShown || wasSigningIn !== state.signingIn)) {
    focusAfterRebuild(state.signingIn ? '[data-action="cancel-sign-in"]' : '[data-action="sign-in"]');
  }
  gateWasShown = shown;
  wasSigningIn = state.signingIn;
}

function mainArea(): HTMLElement {
  return h(
    "main",
    { class: ["main", state.view === "all" && "browsing"], "data-area": "main" },
    state.view === "all" ? renderAllGames() : renderStage(),
    h("div", { class: "main-foot" }, renderLinksRow(), renderStatusBar()),
  );
}

export function render(root: HTMLElement): void {
  const gate = gateShown(state);
  moveFocusIntoGate(gate);
  const covered = gate || state.settingsOpen;
  rebuild(root, [
    renderTitleBar(),
    h("div", { class: "frame", inert: covered, "aria-hidden": covered ? "true" : undefined }, renderSideBar(), mainArea()),
    state.settingsOpen && !gate ? renderSettings() : null,
    gate ? renderGate() : null,
    renderToast(),
  ].filter((node): node is HTMLElement => node !== null));
  document.documentElement.lang = language();
}
