// The selected game's stage: art, title, the actions of its situation, the
// metadata and note, a running job's progress, the panels and the news.
import { openUrl } from "../bridge";
import { contentLink, findGame, imageUrl } from "../content";
import type { Game } from "../content-model";
import { h } from "../dom";
import { renderBackground } from "../frame/background";
import { brandIcon } from "../frame/icons";
import { renderNews } from "../frame/news";
import { hasText, t, textOr } from "../i18n/texts";
import { state } from "../state";
import { candidatesPref } from "../storage";
import * as act from "./actions";
import { chooseStage, type Action, type Meta, type StageInput, type StageView } from "./choice";
import { foundCopy, steamCopy } from "./derive";
import { applyEntry } from "./entry";
import { keptImage } from "./images";
import { installStageHandlers } from "./keys";
import { watchStage } from "./layout";
import { renderManage, type Handlers } from "./manage";
import { renderPanels } from "./panels";
import { playedFor, playedLine } from "./played";
import { renderProgress } from "./progress";
import { resolve, resolveAround } from "./resolve";

function stageInput(game: Game): StageInput {
  const slug = game.slug;
  return {
    game,
    scan: state.scan,
    account: state.account,
    signingIn: state.signingIn,
    offer: state.offers[slug] ?? null,
    publicReleases: state.publicReleases,
    verified: state.verified,
    job: state.job,
    failure: state.jobFailures[slug] ?? null,
    installPrompt: state.installPrompt,
    uninstallPrompt: state.uninstallPrompt,
    switchPrompt: state.switchPrompt,
    uninstalled: state.uninstalled[slug] ?? null,
    busy: state.busy,
    candidates: candidatesPref(),
    hasPatreon: contentLink(state.content, "patreon") !== null,
    knows: hasText,
  };
}

/** What each data-action does on this stage. */
function handlers(game: Game, view: StageView): Handlers {
  const copy = view.copy;
  const found = foundCopy(game, state.scan);
  const map: Handlers = {
    wishlist: () => game.steamUrl && openUrl(game.steamUrl),
    install: () => void act.openInstallPrompt(game),
    "install-confirm": () => void act.install(game),
    "install-change": () => void act.changeInstallFolder(),
    "install-cancel": () => act.closePrompts('[data-action="install"]'),
    locate: () => void act.locate(),
    "found-add": () => found && void act.addFound(found.dir),
    "found-dismiss": () => found && void act.dismissFound(found.dir),
    "sign-in-to-update": act.signInToUpdate,
    "get-latest": act.openPatreon,
    "join-patreon": act.openPatreon,
    changelog: () => game.changelogUrl && openUrl(game.changelogUrl),
    retry: () => state.jobFailures[game.slug]?.retry?.(),
  };
  if (!copy) return map;
  const steam = view.kind === "steam" ? copy : steamCopy(game, state.scan);
  Object.assign(map, {
    play: () => void act.play(copy),
    "play-on-steam": () => steam && void act.playOnSteam(steam),
    update: () => void act.updateGame(game, copy),
    repair: () => void act.repair(game, copy),
    "open-folder": () => void act.openFolder(copy.dir),
    "open-saves": () => copy.saveFolder && void act.openSaves(copy.saveFolder),
    verify: () => void act.verify(game, copy),
    restore: () => void act.restore(game, copy),
    uninstall: () => void act.openUninstallPrompt(game, copy),
    "uninstall-confirm": () => void act.confirmUninstall(game, copy),
    "uninstall-cancel": () => act.closePrompts('[data-action="manage"]'),
    "switch-confirm": () => void act.confirmSwitch(game, copy),
    "switch-cancel": () => act.closePrompts('[data-action="manage"]'),
    "switch-base": () => void act.openSwitchPrompt(game, copy, "base"),
    "switch-deluxe": () => void act.openSwitchPrompt(game, copy, "deluxe"),
  });
  return map;
}

function button(entry: Action, on: Handlers, describedBy?: string): HTMLElement {
  const hint = entry.hint ? resolve(entry.hint) : undefined;
  const label = resolve(entry.label);
  const iconOnly = entry.style === "icon";
  return h(
    "button",
    {
      type: "button",
      class: ["button", entry.style, entry.icon && "with-icon"],
      "data-action": entry.action,
      "data-sound": entry.action === "play-on-steam" ? "play" : undefined,
      disabled: entry.disabled,
      title: iconOnly ? label : hint,
      "aria-label": iconOnly ? label : undefined,
      "aria-describedby": describedBy,
      on: { click: () => on[entry.action]?.() },
    },
    entry.icon && brandIcon(entry.icon),
    !iconOnly && h("span", { text: label }),
  );
}

function titleBlock(game: Game): HTMLElement {
  const logo = imageUrl(state.content, game.logo);
  if (logo) return h("h1", { class: "stage-title has-logo" }, keptImage("logo", logo, "stage-logo", game.title));
  const [first, second] = splitTitle(game.title);
  return h("h1", { class: "stage-title" }, first, second && h("span", { class: "stage-subtitle", text: second }));
}

/** "Saga: The Tide" reads as a title over a subtitle. */
function splitTitle(title: string): [string, string | null] {
  const at = title.indexOf(": ");
  return at < 0 ? [title, null] : [title.slice(0, at + 1), title.slice(at + 2)];
}

function playedBlock(game: Game): HTMLElement | null {
  const played = playedFor(game.variants, state.played);
  if (!played) return null;
  return h("p", { class: "stage-played", "data-testid": "played", text: playedLine(played, new Date()) });
}

function description(game: Game): HTMLElement | null {
  const text = textOr(`game.${game.slug}.description`, game.description ?? "");
  const paragraphs = text.split(/\r?\n/).map((p) => p.trim()).filter((p) => p !== "");
  if (paragraphs.length === 0) return null;
  return h("div", { class: "stage-description" }, paragraphs.map((p) => h("p", { text: p })));
}

function label(view: StageView): HTMLElement | null {
  if (!view.label) return null;
  return h(
    "div",
    { class: ["stage-label", view.kind === "planned" && "planned"] },
    view.steamMark && brandIcon("steam"),
    h("span", { text: resolve(view.label) }),
  );
}

function metaLine(meta: Meta): HTMLElement {
  const [before, emphasised, after] = meta.emphasis ? resolveAround(meta.text, meta.emphasis) : [resolve(meta.text), "", ""];
  return h(
    "span",
    { class: "meta-item", title: meta.title },
    before,
    emphasised && h("strong", { text: emphasised }),
    after,
    meta.tag && h("span", { class: "tag accent", title: meta.tag.hint ? resolve(meta.tag.hint) : undefined, text: resolve(meta.tag.label) }),
  );
}

function noteBlock(view: StageView, game: Game, on: Handlers): HTMLElement | null {
  if (view.failure) {
    const failure = view.failure;
    return h(
      "div",
      { class: "stage-note failure", "data-testid": "failure", role: "alert" },
      h("p", { text: resolve(failure.text) }),
      h("button", {
        type: "button",
        class: "button secondary small",
        "data-action": "retry",
        disabled: failure.retryDisabled,
        text: t("job.retry"),
        on: { click: () => on.retry?.() },
      }),
    );
  }
  const note = view.note;
  if (!note) return null;
  const changelog = note.changelog && game.changelogUrl;
  return h(
    "div",
    { class: ["stage-note", note.warning && "warning"], "data-testid": "note" },
    h("p", { text: resolve(note.text) }),
    changelog &&
      h("button", { type: "button", class: "link-button", "data-action": "changelog", text: t("notes.changelog"), on: { click: () => on.changelog?.() } }),
    note.options.map((option) => button(option, on)),
  );
}

function shortcuts(): HTMLElement {
  const box = (which: "desktop" | "startMenu", key: string): HTMLElement =>
    h(
      "label",
      { class: "check" },
      h("input", {
        type: "checkbox",
        "data-setting": `shortcut-${which}`,
        checked: state.shortcuts[which],
        on: { change: (event) => act.setShortcut(which, (event.target as HTMLInputElement).checked) },
      }),
      h("span", { text: t(key) }),
    );
  return h(
    "div",
    { class: "stage-options", role: "group", "aria-labelledby": "shortcuts-label" },
    h("span", { id: "shortcuts-label", text: t("install.shortcuts") }),
    box("desktop", "install.desktop"),
    box("startMenu", "install.startMenu"),
  );
}

/** The primary button's hint, shown under the row unless the note already says it. */
function primaryHint(view: StageView): Action | null {
  const primary = view.actions.find((a) => a.style === "primary" && a.hint);
  if (!primary?.hint) return null;
  const noted = view.note && "key" in view.note.text ? view.note.text.key : null;
  return primary.hint.key === noted ? null : primary;
}

function actionsRow(view: StageView, on: Handlers): HTMLElement | null {
  if (view.actions.length === 0 && view.trailing.length === 0 && !view.manage) return null;
  const hinted = primaryHint(view);
  const described = hinted ? { action: hinted.action, id: `hint-${hinted.action}` } : null;
  return h(
    "div",
    { class: "stage-actions-wrap" },
    h(
      "div",
      { class: "stage-actions" },
      view.actions.map((a) => button(a, on, described?.action === a.action ? described.id : undefined)),
      (view.trailing.length > 0 || view.manage) &&
        h("div", { class: "stage-actions-end" }, view.trailing.map((a) => button(a, on)), view.manage && renderManage(view.manage, on)),
    ),
    hinted?.hint && described && h("p", { class: "stage-hint", id: described.id, text: resolve(hinted.hint) }),
  );
}

function art(game: Game): HTMLElement {
  const src = imageUrl(state.content, game.hero ?? game.capsule);
  const [x, y] = game.heroPosition ?? [50, 50];
  const hero = src ? keptImage("hero", src, game.hero ? "stage-hero" : "stage-hero capsule", "") : null;
  hero?.style.setProperty("object-position", `${x}% ${y}%`);
  return h(
    "div",
    { class: "stage-art", "aria-hidden": "true" },
    hero,
    renderBackground(state.painting),
    h("div", { class: "stage-scrim" }),
  );
}

function accent(game: Game): Record<string, string> {
  return game.accent ? { "--game-accent": `rgb(${game.accent.join(" ")})` } : {};
}

export function renderStage(): HTMLElement {
  installStageHandlers();
  const game = findGame(state.content, state.selected) ?? state.content.games[0];
  if (!game) return h("section", { class: "stage empty", "data-testid": "stage" });
  const view = chooseStage(stageInput(game));
  const on = handlers(game, view);
  const news = renderNews();
  const stage = h(
    "section",
    {
      class: ["stage", `stage-${view.kind}`],
      "data-testid": "stage",
      "data-stage": view.kind,
      "data-game": game.slug,
      "data-area": "stage",
      "aria-label": game.title,
      style: accent(game),
    },
    art(game),
    h(
      "div",
      { class: "stage-body", "data-scroll": "stage" },
      h(
        "div",
        { class: "stage-main" },
        label(view),
        titleBlock(game),
        playedBlock(game),
        description(game),
        actionsRow(view, on),
        view.shortcuts && shortcuts(),
        view.meta.length > 0 && h("div", { class: "stage-meta", "data-testid": "meta" }, view.meta.map(metaLine)),
        noteBlock(view, game, on),
        view.progress && state.job && renderProgress(state.job),
        view.promotion && h("button", { type: "button", class: "link-button promo", "data-action": "join-patreon", text: t("stage.joinPatreon"), on: { click: () => on["join-patreon"]?.() } }),
        renderPanels(view, game),
      ),
      news && h("aside", { class: "stage-news" }, news),
    ),
  );
  applyEntry(stage, `${state.view}:${game.slug}`);
  watchStage(stage);
  return stage;
}
