// The account block at the foot of the side bar: who is signed in and with what.
import { cancelSignIn, signIn } from "../account-actions";
import { h } from "../dom";
import { t } from "../i18n/texts";
import type { AccountStatus } from "../model";
import { editionLabel } from "./status-line";

export interface AccountLines {
  avatar: string;
  first: string;
  second: string;
}

/** What the block says; pure, from the account and whether a sign-in runs. */
export function accountLines(account: AccountStatus, signingIn: boolean): AccountLines {
  const username = account.username?.trim() ?? "";
  const avatar = account.signedIn && username ? (Array.from(username)[0] ?? "").toUpperCase() : "AG";
  const name = username || t("account.signedIn");
  if (signingIn) return { avatar, first: t("account.waiting"), second: t("account.waitingHint") };
  if (!account.signedIn) return { avatar, first: t("account.notSignedIn"), second: t("account.forDownloads") };
  if (account.offline) return { avatar, first: name, second: t("account.unreachable") };
  if (account.membership) return { avatar, first: name, second: account.membership };
  if (account.edition) {
    return { avatar, first: name, second: t("account.membership", { edition: editionLabel(account.edition, account.edition) }) };
  }
  return { avatar, first: name, second: t("account.noMembership") };
}

export function renderAccount(account: AccountStatus, signingIn: boolean): HTMLElement {
  const lines = accountLines(account, signingIn);
  return h(
    "div",
    { class: ["account", signingIn && "waiting"], "data-testid": "account" },
    h("div", { class: "avatar", "aria-hidden": "true", text: lines.avatar }),
    h(
      "div",
      { class: "account-lines" },
      h("span", { class: "account-name", text: lines.first }),
      h("span", { class: "account-detail", text: lines.second }),
    ),
  );
}

/** "Cancel" while signing in, "Sign in" when signed out, nothing when signed in. */
export function renderAccountButton(account: AccountStatus, signingIn: boolean): HTMLElement | null {
  if (signingIn) {
    return h("button", {
      type: "button",
      class: "button small quiet",
      "data-action": "account-cancel-sign-in",
      text: t("account.cancel"),
      on: { click: cancelSignIn },
    });
  }
  if (account.signedIn) return null;
  return h("button", {
    type: "button",
    class: "button small primary",
    "data-action": "account-sign-in",
    text: t("account.signIn"),
    on: { click: () => void signIn() },
  });
}
