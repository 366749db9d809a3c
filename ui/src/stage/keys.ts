// The stage's document-wide handlers: a press outside the manage menu or an
// open panel closes it, and Escape closes them. Installed once.
import { state } from "../state";
import { closeManage } from "./manage";
import { closePanels } from "./panels";

let installed = false;

function outside(target: EventTarget | null, selector: string): boolean {
  return !(target instanceof Element) || target.closest(selector) === null;
}

export function installStageHandlers(): void {
  if (installed || typeof document === "undefined") return;
  installed = true;
  document.addEventListener(
    "pointerdown",
    (event) => {
      if (state.manageOpen && outside(event.target, "#manage-menu, [data-action=manage]")) closeManage(false);
      if ((state.detailsOpen || state.notesOpen) && outside(event.target, ".stage-panel, [data-action=details], [data-action=notes]"))
        closePanels();
    },
    true,
  );
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    if (state.manageOpen) closeManage(true);
    closePanels();
  });
}
