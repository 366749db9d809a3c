// The "all games" view: one tile per game, available ones first.
import { imageUrl } from "../content";
import type { Game } from "../content-model";
import { appearing, h } from "../dom";
import { t } from "../i18n/texts";
import { showGame } from "../refresh";
import { state } from "../state";
import { statusLine, titleParts } from "./status-line";

function tile(game: Game): HTMLElement {
  const [first, second] = titleParts(game.title);
  const accent = game.accent ? { "--game-accent": `rgb(${game.accent.join(", ")})` } : undefined;
  return h(
    "li",
    null,
    h(
      "button",
      { type: "button", class: ["tile", game.status === "planned" && "planned"], "data-tile": game.slug, style: accent, on: { click: () => showGame(game.slug) } },
      h("span", { class: "tile-art-frame" }, h("img", { class: "tile-art", src: imageUrl(state.content, game.capsule) ?? "", alt: "", draggable: "false" })),
      h(
        "span",
        { class: "tile-text" },
        h("span", { class: "tile-title" }, h("span", { text: first }), second && h("span", { class: "title-rest", text: second })),
        h("span", { class: "tile-status", text: statusLine(game, state.scan) }),
      ),
    ),
  );
}

export function renderAllGames(): HTMLElement {
  const games = state.content.games;
  const ordered = [...games.filter((g) => g.status === "available"), ...games.filter((g) => g.status === "planned")];
  return h(
    "section",
    { class: ["all-games", appearing("all-games") && "entering"], "aria-labelledby": "all-games-title", "data-scroll": "all-games", "data-area": "all-games" },
    h("h1", { id: "all-games-title", class: "all-games-title", text: t("browse.title") }),
    h("ul", { class: "tiles" }, ordered.map(tile)),
  );
}
