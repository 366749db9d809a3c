// The welcome gate: shown once the account is known and nobody is signed in.
import { cancelSignIn, signIn } from "../account-actions";
import { openUrl } from "../bridge";
import { contentLink, imageUrl } from "../content";
import { appearing, focusAfterRebuild, h } from "../dom";
import { t } from "../i18n/texts";
import { state, update, type PageState } from "../state";

export function gateShown(s: PageState): boolean {
  return s.accountKnown && !s.account.signedIn && !s.account.offline && !s.gateDismissed;
}

/** Until the page is loaded again; the focus goes to the selected game. */
export function dismissGate(): void {
  focusAfterRebuild(`[data-game="${CSS.escape(state.selected)}"]`);
  update(() => (state.gateDismissed = true));
}

function heroArt(): HTMLElement | null {
  const game = state.content.games[0];
  const src = imageUrl(state.content, game?.hero ?? game?.capsule);
  if (!game || !src) return null;
  const [x, y] = game.heroPosition ?? [50, 50];
  return h("img", {
    class: "gate-art",
    src,
    alt: "",
    draggable: "false",
    style: { "object-position": `${x}% ${y}%` },
  });
}

export function renderGate(): HTMLElement {
  const patreon = contentLink(state.content, "patreon");
  const signing = state.signingIn;
  return h(
    "div",
    { class: ["gate", appearing("gate") && "entering"], "data-testid": "gate", "data-area": "gate" },
    heroArt(),
    h("div", { class: "gate-scrim" }),
    h(
      "section",
      { class: "gate-card", role: "dialog", "aria-modal": "true", "aria-labelledby": "gate-title", "aria-describedby": "gate-lead" },
      h("img", { class: "gate-mark", src: "/brand/mark.svg", alt: "", draggable: "false" }),
      h("h1", { id: "gate-title", class: "gate-title", text: t("gate.title") }),
      h("p", { id: "gate-lead", class: "gate-lead", text: t("gate.lead") }),
      signing
        ? h(
            "div",
            { class: "gate-waiting", role: "status" },
            h("span", { class: "spinner", "aria-hidden": "true" }),
            h(
              "div",
              null,
              h("p", { class: "gate-waiting-title", text: t("account.waiting") }),
              h("p", { class: "gate-caption", text: t("account.waitingHint") }),
            ),
            h("button", {
              type: "button",
              class: "button secondary",
              "data-action": "cancel-sign-in",
              text: t("account.cancel"),
              on: { click: cancelSignIn },
            }),
          )
        : h(
            "div",
            { class: "gate-sign-in" },
            h("button", {
              type: "button",
              class: "button primary large",
              "data-action": "sign-in",
              text: t("account.signIn"),
              on: { click: () => void signIn() },
            }),
            h("p", { class: "gate-caption", text: t("gate.browser") }),
          ),
      patreon &&
        !signing &&
        h(
          "div",
          { class: "gate-new" },
          h("span", { text: t("gate.new") }),
          h("button", {
            type: "button",
            class: "button link",
            "data-action": "gate-patreon",
            text: t("stage.joinPatreon"),
            on: { click: () => openUrl(patreon) },
          }),
        ),
      h("button", {
        type: "button",
        class: "button quiet gate-later",
        "data-action": "gate-later",
        text: t("gate.later"),
        on: { click: dismissGate },
      }),
    ),
  );
}
