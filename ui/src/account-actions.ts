// Signing in through the browser, cancelling that, and signing out.
import { invoke } from "./bridge";
import { showToast } from "./frame/toast";
import { t } from "./i18n/texts";
import type { AccountStatus } from "./model";
import { refreshOffers } from "./refresh";
import { state, update } from "./state";

export async function signIn(): Promise<void> {
  if (state.signingIn) return;
  update(() => (state.signingIn = true));
  try {
    const pages = { done: t("signin.pageDone"), cancelled: t("signin.pageCancelled") };
    const account = await invoke<AccountStatus>("sign_in", { pages });
    update(() => {
      state.account = account;
      state.accountKnown = true;
    });
  } catch (error) {
    showToast(error);
  } finally {
    update(() => (state.signingIn = false));
  }
  await refreshOffers();
}

export function cancelSignIn(): void {
  invoke("cancel_sign_in").catch(() => undefined);
}

export async function signOut(): Promise<void> {
  try {
    const account = await invoke<AccountStatus>("sign_out");
    update(() => {
      state.account = account;
      state.offers = {};
      state.installPrompt = null;
      state.switchPrompt = null;
    });
  } catch (error) {
    showToast(error);
  }
}
