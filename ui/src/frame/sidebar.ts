// The side bar: the library of games, future games, the problems notice and
// the account at the bottom.
import { imageUrl } from "../content";
import type { Game } from "../content-model";
import { h } from "../dom";
import { t, tn } from "../i18n/texts";
import { selectGame } from "../refresh";
import { state, update } from "../state";
import { renderAccount, renderAccountButton } from "./account";
import { icon } from "./icons";
import { openSettings } from "./settings-open";
import { statusLine, titleParts } from "./status-line";

function gameTitle(title: string, className: string): HTMLElement {
  const [first, second] = titleParts(title);
  return h("span", { class: className }, h("span", { text: first }), second && h("span", { class: "title-rest", text: second }));
}

function gameRow(game: Game): HTMLElement {
  const selected = state.view === "game" && state.selected === game.slug;
  const accent = game.accent ? { "--game-accent": `rgb(${game.accent.join(", ")})` } : undefined;
  return h(
    "li",
    null,
    h(
      "button",
      {
        type: "button",
        class: ["game-row", selected && "selected", game.status === "planned" && "planned"],
        "data-game": game.slug,
        "aria-current": selected ? "true" : undefined,
        style: accent,
        on: { click: () => selectGame(game.slug) },
      },
      h("img", { class: "game-row-art", src: imageUrl(state.content, game.capsule) ?? "", alt: "", draggable: "false" }),
      h(
        "span",
        { class: "game-row-text" },
        gameTitle(game.title, "game-row-title"),
        h("span", { class: "game-row-status", text: statusLine(game, state.scan) }),
      ),
    ),
  );
}

function gameList(label: string, games: Game[]): HTMLElement[] {
  if (games.length === 0) return [];
  const id = `nav-${label.replace(/\W+/g, "-")}`;
  return [
    h("h2", { class: "nav-label", id, text: label }),
    h("ul", { class: "game-list", "aria-labelledby": id }, games.map(gameRow)),
  ];
}

function showAll(): void {
  update(() => {
    state.view = "all";
    state.manageOpen = false;
    state.detailsOpen = false;
    state.notesOpen = false;
  });
}

export function renderSideBar(): HTMLElement {
  const games = state.content.games;
  const available = games.filter((g) => g.status === "available");
  const planned = games.filter((g) => g.status === "planned");
  const problems = state.scan.problems.length;
  return h(
    "nav",
    { class: "sidebar", "aria-label": t("nav.games"), "data-area": "sidebar" },
    h(
      "div",
      { class: "sidebar-scroll", "data-scroll": "sidebar" },
      gameList(t("nav.library"), available),
      gameList(t("nav.futureGames"), planned),
      games.length > 1 &&
        h(
          "button",
          {
            type: "button",
            class: ["browse-all", state.view === "all" && "selected"],
            "data-action": "browse-all",
            "aria-current": state.view === "all" ? "true" : undefined,
            on: { click: showAll },
          },
          icon("grid"),
          h("span", { text: t("nav.browseAll") }),
        ),
      problems > 0 &&
        h(
          "button",
          { type: "button", class: "problems-notice", "data-action": "open-problems", "data-sound": "whoosh", on: { click: openSettings } },
          icon("alert"),
          h("span", { text: tn("nav.problems", problems) }),
        ),
    ),
    h(
      "div",
      { class: "sidebar-foot" },
      renderAccount(state.account, state.signingIn),
      h(
        "div",
        { class: "sidebar-foot-actions" },
        h(
          "button",
          {
            type: "button",
            class: "icon-button",
            "data-action": "open-settings",
            "data-sound": "whoosh",
            "aria-label": t("nav.settings"),
            title: t("nav.settings"),
            "aria-haspopup": "dialog",
            on: { click: openSettings },
          },
          icon("settings"),
        ),
        renderAccountButton(state.account, state.signingIn),
      ),
    ),
  );
}
