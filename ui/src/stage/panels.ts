// The details and release-notes panels. Only one is open at a time, and
// their open state lives in the page state so a rebuild keeps them open.
import { openUrl } from "../bridge";
import { footerLink } from "../content";
import type { Game } from "../content-model";
import { h } from "../dom";
import { displayText } from "../errors";
import { copyDetails } from "../frame/toast";
import { t, tn } from "../i18n/texts";
import type { Note } from "../model";
import { state, update } from "../state";
import { openFolder, openSaves } from "./actions";
import type { StageView } from "./choice";
import { formatNotes, type NoteBlock } from "./notes-format";

export type Panel = "details" | "notes";

export function togglePanel(panel: Panel): void {
  update(() => {
    const open = panel === "details" ? !state.detailsOpen : !state.notesOpen;
    state.detailsOpen = panel === "details" && open;
    state.notesOpen = panel === "notes" && open;
    state.manageOpen = false;
  });
}

export function closePanels(): void {
  if (!state.detailsOpen && !state.notesOpen) return;
  update(() => {
    state.detailsOpen = false;
    state.notesOpen = false;
  });
}

function smallButton(action: string, label: string, onClick: () => void): HTMLElement {
  return h("button", { type: "button", class: "button quiet small", "data-action": action, text: label, on: { click: onClick } });
}

function failureSection(view: StageView): HTMLElement | null {
  const failure = view.failure;
  if (!failure) return null;
  const help = footerLink(state.content, "help");
  const known = failure.dir !== null && state.scan.games.some((c) => c.dir === failure.dir);
  return h(
    "section",
    { class: "panel-section" },
    h("p", { class: "panel-error", text: displayText(failure.raw) }),
    h(
      "div",
      { class: "panel-actions" },
      smallButton("details-copy", state.copied === "details" ? t("settings.copied") : t("toast.copyDetails"), () => copyDetails(failure.raw, displayText(failure.raw), "details")),
      help && smallButton("details-help", t("toast.discord"), () => openUrl(help)),
      known && smallButton("details-open-folder", t("stage.openFolder"), () => void openFolder(failure.dir ?? "")),
    ),
  );
}

function checkSection(dir: string): HTMLElement | null {
  const check = state.verified[dir];
  if (!check) return null;
  const broken = check.damaged + check.missing;
  if (broken === 0) return h("p", { class: "panel-ok", text: t("verify.ok") });
  return h(
    "section",
    { class: "panel-section" },
    h("p", { class: "panel-warning", text: tn("verify.broken", broken) }),
    check.files.length > 0 &&
      h("ul", { class: "file-list", "data-scroll": "broken-files" }, check.files.map((file) => h("li", { text: file }))),
  );
}

function renderDetails(view: StageView): HTMLElement {
  const dir = view.detailsDir;
  const saves = view.saveFolder;
  return h(
    "div",
    { class: "stage-panel", id: "details-panel", role: "region", "aria-label": t("stage.details"), "data-area": "details" },
    failureSection(view),
    dir &&
      h(
        "section",
        { class: "panel-section" },
        h("h3", { class: "panel-heading", text: t("stage.gameFolder") }),
        h("p", { class: "panel-path", text: dir }),
      ),
    dir && checkSection(dir),
    saves && h("div", { class: "panel-actions" }, smallButton("details-saves", t("stage.saveFiles"), () => void openSaves(saves))),
  );
}

function block(entry: NoteBlock): HTMLElement {
  if (entry.kind === "paragraph") return h("p", { text: entry.text });
  return h("ul", null, entry.items.map((text) => h("li", { text })));
}

function renderNotes(notes: Note[], game: Game): HTMLElement {
  const changelog = game.changelogUrl;
  return h(
    "div",
    { class: "stage-panel notes", id: "notes-panel", role: "region", "aria-label": t("notes.title"), "data-area": "notes", "data-scroll": "notes" },
    h("h2", { class: "panel-title", text: t("notes.title") }),
    notes.map((note) =>
      h(
        "article",
        { class: "note-entry" },
        h("h3", { class: "panel-heading", text: t("stage.version", { version: note.label || note.version }) }),
        formatNotes(note.text).map(block),
      ),
    ),
    changelog && h("div", { class: "panel-actions" }, smallButton("changelog", t("notes.changelog"), () => openUrl(changelog))),
  );
}

/** The toggles under the metadata and the open panel, if any. */
export function renderPanels(view: StageView, game: Game): HTMLElement | null {
  const hasDetails = view.detailsDir !== null || view.failure !== null;
  const hasNotes = view.notes.length > 0;
  if (!hasDetails && !hasNotes) return null;
  const toggle = (panel: Panel, label: string, open: boolean, controls: string): HTMLElement =>
    h("button", {
      type: "button",
      class: ["link-button", open && "open"],
      "data-action": panel,
      "aria-expanded": open ? "true" : "false",
      "aria-controls": open ? controls : undefined,
      text: label,
      on: { click: () => togglePanel(panel) },
    });
  const notesOpen = hasNotes && state.notesOpen;
  const detailsOpen = hasDetails && state.detailsOpen && !notesOpen;
  return h(
    "div",
    { class: "stage-panels" },
    h(
      "div",
      { class: "panel-toggles" },
      hasNotes && toggle("notes", t("notes.title"), notesOpen, "notes-panel"),
      hasDetails && toggle("details", t("stage.details"), detailsOpen, "details-panel"),
    ),
    notesOpen && renderNotes(view.notes, game),
    detailsOpen && renderDetails(view),
  );
}
