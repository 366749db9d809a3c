// The row of link icons under the stage and the status bar with the footer links.
import { openUrl } from "../bridge";
import { h } from "../dom";
import { textOr } from "../i18n/texts";
import { state } from "../state";
import { brandIcon, hasDrawnIcon, icon } from "./icons";

export function renderLinksRow(): HTMLElement | null {
  const links = state.content.links;
  if (links.length === 0) return null;
  return h(
    "div",
    { class: "links-row", role: "group" },
    links.map((link) => {
      const label = textOr(`links.${link.id}`, link.label);
      return h(
        "button",
        {
          type: "button",
          class: "icon-button link-icon",
          "data-action": `link-${link.id}`,
          "aria-label": label,
          title: label,
          on: { click: () => openUrl(link.url) },
        },
        hasDrawnIcon(link.icon) ? icon(link.icon) : brandIcon(link.icon),
      );
    }),
  );
}

export function renderStatusBar(): HTMLElement {
  return h(
    "footer",
    { class: "statusbar" },
    state.content.footer.map((link) =>
      h("button", {
        type: "button",
        class: "footer-link",
        "data-action": `footer-${link.id}`,
        text: textOr(`links.${link.id}`, link.label),
        on: { click: () => openUrl(link.url) },
      }),
    ),
  );
}
