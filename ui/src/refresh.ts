// Keeping the page's picture of the launcher current: library scan, account,
// offers, news and content. Background refreshes fail quietly; a scan that
// fails is the player's business and shows a toast.
import { invoke, log, rawError } from "./bridge";
import { allSteamAppIds, findGame } from "./content";
import type { Content } from "./content-model";
import { validateContent } from "./content-validate";
import { focusAfterRebuild } from "./dom";
import { showToast } from "./frame/toast";
import { applyLanguage, setDownloadedStrings } from "./i18n/texts";
import type {
  AccountStatus,
  ContentAnswer,
  GameOffer,
  NewsItem,
  PublicRelease,
  ScanAnswer,
  SettingsView,
} from "./model";
import { accountEditions, bestCopy, candidateLine, dropReleasedCandidates, editionOf, rememberCandidate } from "./stage/derive";
import { signedOutAccount, state, update } from "./state";
import { candidatesPref, gamePref, setCandidatesPref, setGamePref } from "./storage";

export async function rescan(): Promise<void> {
  try {
    const [scan, settings] = await Promise.all([
      invoke<ScanAnswer>("scan_installs", { steamAppIds: allSteamAppIds(state.content) }),
      invoke<SettingsView>("get_settings"),
    ]);
    update(() => {
      if (Array.isArray(scan?.games)) state.scan = scan;
      if (settings) state.settings = settings;
    });
  } catch (error) {
    showToast(error);
  }
}

/** Set once the player (or a link) picked a game, so later content does not override it. */
let chosenThisSession = false;

/** A game named by a link that the content does not know yet. The first
    content sync after start-up may bring it; once that sync has ended the
    link is dropped, so that it cannot take the stage over much later. */
let linkedGame: string | null = null;
let firstSyncEnded = false;

/** Only a game of the current content can be selected; panels of the previous game close. */
export function selectGame(slug: string): void {
  const game = findGame(state.content, slug);
  if (!game) return;
  chosenThisSession = true;
  linkedGame = null;
  update(() => {
    state.selected = game.slug;
    state.view = "game";
    state.detailsOpen = false;
    state.notesOpen = false;
    state.manageOpen = false;
  });
  setGamePref(game.slug, state.content.games[0]?.slug ?? "");
}

/** Selects the game of a link now, or when the first content sync brings it. */
export function selectLinkedGame(slug: string): void {
  if (findGame(state.content, slug)) selectGame(slug);
  else linkedGame = firstSyncEnded ? null : slug;
}

/** Shows the selected game and moves the focus to its row, as after a choice in the all-games view. */
export function showGame(slug: string): void {
  focusAfterRebuild(`[data-game="${CSS.escape(slug)}"]`);
  selectGame(slug);
}

async function publicReleases(): Promise<PublicRelease[]> {
  try {
    const feed = await invoke<{ games?: PublicRelease[] }>("public_releases");
    return Array.isArray(feed?.games) ? feed.games : [];
  } catch {
    return [];
  }
}

const EMPTY_OFFER: GameOffer = { upToDate: false, release: null, notes: [] };

async function offerFor(slug: string, dir: string | null, edition: string | null): Promise<GameOffer | null> {
  try {
    return await invoke<GameOffer>("game_offer", { game: slug, dir, edition });
  } catch (error) {
    return rawError(error).startsWith("error.install.noRelease") ? EMPTY_OFFER : null;
  }
}

async function refreshOfferOf(slug: string): Promise<void> {
  const game = findGame(state.content, slug);
  if (!game) return;
  const copy = bestCopy(game, state.scan);
  const editions = accountEditions(state.account, slug);
  const edition = copy ? editionOf(copy) : (editions[0] ?? null);
  if (!edition || !editions.includes(edition) || (copy && copy.health !== "ok")) return;
  const offer = await offerFor(slug, copy?.dir ?? null, copy ? null : edition);
  if (offer?.release?.status === "candidate") {
    const line = candidateLine(slug, offer.release.edition, offer.release.label);
    setCandidatesPref(rememberCandidate(candidatesPref(), line));
  }
  update(() => {
    if (offer) state.offers[slug] = offer;
    else delete state.offers[slug];
  });
}

export async function refreshOffers(): Promise<void> {
  const releases = await publicReleases();
  setCandidatesPref(dropReleasedCandidates(candidatesPref(), releases));
  update(() => {
    state.publicReleases = releases;
  });
  if (!state.account.signedIn || state.account.offline) return;
  const available = state.content.games.filter((game) => game.status === "available");
  await Promise.all(available.map((game) => refreshOfferOf(game.slug)));
}

/** A failing status counts as signed out and offline, with no games; the
    offers are asked for once `ready` resolves. */
export async function refreshAccount(ready: Promise<void> = Promise.resolve()): Promise<void> {
  let account: AccountStatus;
  try {
    account = await invoke<AccountStatus>("account_status");
  } catch {
    account = signedOutAccount(true);
  }
  update(() => {
    state.account = account;
    state.accountKnown = true;
  });
  if (account.notice) showToast(account.notice);
  await ready;
  await refreshOffers();
}

export async function refreshNews(): Promise<void> {
  let news: NewsItem[];
  try {
    const answer = await invoke<NewsItem[]>("news");
    news = Array.isArray(answer) ? answer : [];
  } catch {
    news = [];
  }
  update(() => {
    state.news = news;
  });
}

const NOT_VALID = "downloaded content did not validate; keeping the current content";

/** A null answer changes nothing; the texts are taken even when the documents are refused. */
export function applyContent(answer: ContentAnswer | null): void {
  if (!answer || typeof answer !== "object") return;
  if (answer.strings && typeof answer.strings === "object") {
    setDownloadedStrings(answer.strings);
    applyLanguage();
  }
  const content = validateContent(answer.catalog, answer.links, answer.launcher, answer.images);
  if (!content) {
    log(NOT_VALID);
    update();
    return;
  }
  update(() => adoptContent(content));
}

function adoptContent(content: Content): void {
  const steamIdsChanged = allSteamAppIds(content).join() !== allSteamAppIds(state.content).join();
  state.content = content;
  // The linked or remembered game may exist only in downloaded content.
  const remembered = gamePref();
  if (linkedGame && findGame(content, linkedGame)) {
    state.selected = linkedGame;
    state.view = "game";
    chosenThisSession = true;
    linkedGame = null;
    setGamePref(state.selected, content.games[0]?.slug ?? "");
  } else if (!chosenThisSession && remembered && findGame(content, remembered)) state.selected = remembered;
  else if (!findGame(content, state.selected)) state.selected = content.games[0]?.slug ?? "";
  // The scan looks for Steam copies by the content's app ids.
  if (steamIdsChanged) void rescan();
}

async function fetchContent(command: "content" | "sync_content"): Promise<ContentAnswer | null> {
  try {
    return await invoke<ContentAnswer | null>(command);
  } catch {
    return null;
  }
}

/** The cached package first, then a fresh one once `ready` resolves. */
export async function loadContent(ready: Promise<void> = Promise.resolve()): Promise<void> {
  applyContent(await fetchContent("content"));
  await ready;
  await syncContent();
  firstSyncEnded = true;
  linkedGame = null;
}

export async function syncContent(): Promise<void> {
  applyContent(await fetchContent("sync_content"));
}
