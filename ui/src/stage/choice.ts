// Which stage the selected game shows, and within it which buttons, notes and
// panels, as plain data. The render only turns this into elements.
import type { Game } from "../content-model";
import type {
  AccountStatus,
  GameOffer,
  InstallPrompt,
  InstalledGame,
  JobProgress,
  Note,
  PublicRelease,
  Release,
  ScanAnswer,
  UninstallPrompt,
  VerifyResult,
} from "../model";
import type { JobFailure, SwitchPrompt, Uninstalled } from "../state";
import {
  accountEditions,
  bestCopy,
  editionOf,
  foundCopy,
  isCandidate,
  isNewer,
  isOnline,
  newerPublicRelease,
  steamCopy,
  switchableEditions,
  updateOffer,
} from "./derive";
import { failureText } from "./failure";
import { shortFolder } from "./folders";
import { text, type Raw, type Text } from "./text";

export type StageKind = "planned" | "uninstall" | "switch" | "healthy" | "damaged" | "steam" | "not-installed";

export interface StageInput {
  game: Game;
  scan: ScanAnswer;
  account: AccountStatus;
  signingIn: boolean;
  offer: GameOffer | null;
  publicReleases: PublicRelease[];
  verified: Record<string, VerifyResult>;
  job: JobProgress | null;
  failure: JobFailure | null;
  installPrompt: InstallPrompt | null;
  uninstallPrompt: UninstallPrompt | null;
  switchPrompt: SwitchPrompt | null;
  uninstalled: Uninstalled | null;
  busy: boolean;
  candidates: readonly string[];
  hasPatreon: boolean;
  /** Whether the page has a text for an error key. */
  knows: (key: string) => boolean;
}

export type ButtonStyle = "primary" | "secondary" | "danger" | "quiet" | "icon";

export interface Action {
  /** Also the button's data-action. */
  action: string;
  label: Text;
  hint?: Text;
  style: ButtonStyle;
  disabled: boolean;
  icon?: "steam";
}

export interface MenuItem {
  action: string;
  label: Text;
  hint?: Text;
  tag?: Text;
  disabled: boolean;
}

export interface Meta {
  text: Text;
  /** The value of this placeholder is shown emphasised. */
  emphasis?: string;
  /** The full path behind a shortened folder, for its tooltip. */
  title?: string;
  tag?: Action;
}

export interface StageNote {
  text: Text | Raw;
  warning: boolean;
  changelog: boolean;
  options: Action[];
}

export interface StageFailure {
  text: Text | Raw;
  raw: string;
  dir: string | null;
  retryDisabled: boolean;
}

export interface StageView {
  kind: StageKind;
  copy: InstalledGame | null;
  /** The label over the title: edition, "Planned", or the Steam scope. */
  label: Text | null;
  steamMark: boolean;
  actions: Action[];
  /** Buttons kept together at the end of the row. */
  trailing: Action[];
  manage: MenuItem[] | null;
  meta: Meta[];
  note: StageNote | null;
  failure: StageFailure | null;
  promotion: boolean;
  shortcuts: boolean;
  progress: boolean;
  notes: Note[];
  /** Folder and saves folder the details panel speaks about. */
  detailsDir: string | null;
  saveFolder: string | null;
}

function action(name: string, label: Text, style: ButtonStyle, disabled = false, hint?: Text): Action {
  return hint ? { action: name, label, style, disabled, hint } : { action: name, label, style, disabled };
}

function note(value: Text | Raw, warning = false, options: Action[] = [], changelog = false): StageNote {
  return { text: value, warning, options, changelog };
}

export function editionName(edition: string): Text {
  return text(edition === "deluxe" ? "edition.deluxe" : "edition.base");
}

function editionLabel(copy: InstalledGame): Text {
  return text(editionOf(copy) === "deluxe" ? "edition.deluxeEdition" : "edition.baseEdition");
}

/** "Complete" reads as the complete edition, "Episode2" as "Episode 2"; others as they are. */
export function scopeText(scope: string): Text | string {
  if (scope === "Complete") return text("scope.complete");
  const episode = /^Episode\s*(\d+)$/.exec(scope);
  if (episode) return text("scope.episode", { number: Number(episode[1]) });
  return scope;
}

function versionMeta(copy: InstalledGame): Meta {
  if (copy.scope === "Complete" || copy.scope === "")
    return { text: text("stage.version", { version: copy.label }), emphasis: "version" };
  return { text: text("stage.versionScope", { version: copy.label, scope: scopeText(copy.scope) }), emphasis: "version" };
}

function candidateTag(): Action {
  return action("candidate-tag", text("stage.candidateTag"), "quiet", false, text("stage.candidateHint"));
}

function brokenCount(check: VerifyResult | undefined): number {
  return check ? check.damaged + check.missing : 0;
}

function jobOfGame(input: StageInput): JobProgress | null {
  return input.job && input.job.game === input.game.slug ? input.job : null;
}

function blocked(input: StageInput): boolean {
  return input.busy || input.job !== null;
}

export function chooseStage(input: StageInput): StageView {
  const copy = bestCopy(input.game, input.scan);
  const view = baseView(input, copy);
  if (input.game.status === "planned") return planned(input, view);
  if (copy && input.uninstallPrompt?.dir === copy.dir) return uninstallStage(input, copy, view);
  if (copy && input.switchPrompt?.dir === copy.dir) return switchStage(input, copy, view);
  const chosen = copy
    ? copy.health === "ok"
      ? healthy(input, copy, view)
      : damaged(input, copy, view)
    : steamStage(input, view) ?? notInstalled(input, view);
  return withFailure(input, chosen);
}

function baseView(input: StageInput, copy: InstalledGame | null): StageView {
  return {
    kind: "not-installed",
    copy,
    label: copy ? editionLabel(copy) : null,
    steamMark: false,
    actions: [],
    trailing: [],
    manage: null,
    meta: [],
    note: null,
    failure: null,
    promotion: false,
    shortcuts: false,
    progress: jobOfGame(input) !== null,
    notes: [],
    detailsDir: copy?.dir ?? null,
    saveFolder: copy?.saveFolder ?? null,
  };
}

function planned(input: StageInput, view: StageView): StageView {
  const actions = input.game.steamUrl ? [action("wishlist", text("stage.wishlist"), "primary")] : [];
  return {
    ...view,
    kind: "planned",
    label: text("stage.planned"),
    actions,
    note: note(text("stage.notReleased")),
    progress: false,
    detailsDir: null,
  };
}

function uninstallStage(input: StageInput, copy: InstalledGame, view: StageView): StageView {
  const prompt = input.uninstallPrompt!;
  const size = { bytes: prompt.bytes };
  return {
    ...view,
    kind: "uninstall",
    actions: [
      action("uninstall-confirm", text("uninstall.confirm"), "danger", input.busy),
      action("uninstall-cancel", text("install.cancel"), "secondary"),
    ],
    meta: [{ text: text("uninstall.from", { folder: shortFolder(copy.dir) }), title: copy.dir }],
    note: note(text(prompt.kept > 0 ? "uninstall.questionKept" : "uninstall.question", { size })),
  };
}

function switchStage(input: StageInput, copy: InstalledGame, view: StageView): StageView {
  const prompt = input.switchPrompt!;
  const older = isNewer(copy.label, prompt.label);
  const values = { edition: editionName(prompt.edition), version: prompt.label, installed: copy.label };
  return {
    ...view,
    kind: "switch",
    actions: [
      action("switch-confirm", text("switch.confirm"), "primary", blocked(input)),
      action("switch-cancel", text("install.cancel"), "secondary"),
    ],
    meta: [versionMeta(copy)],
    note: note(text(older ? "switch.older" : "switch.explain", values), older),
  };
}

interface HealthyFacts {
  update: Release | null;
  check: VerifyResult | undefined;
  broken: number;
  hasEdition: boolean;
  publicRelease: PublicRelease | null;
  showsPublic: boolean;
}

function healthyFacts(input: StageInput, copy: InstalledGame): HealthyFacts {
  const slug = input.game.slug;
  const edition = editionOf(copy);
  const update = updateOffer(copy, input.account, input.offer, slug);
  const check = input.verified[copy.dir];
  const hasEdition = edition !== null && accountEditions(input.account, slug).includes(edition);
  const publicRelease = newerPublicRelease(copy, input.publicReleases, slug);
  const showsPublic =
    publicRelease !== null &&
    update === null &&
    !hasEdition &&
    input.hasPatreon &&
    !input.account.offline &&
    input.job === null &&
    check === undefined;
  return { update, check, broken: brokenCount(check), hasEdition, publicRelease, showsPublic };
}

function playButton(input: StageInput, copy: InstalledGame, primary: boolean): Action {
  const style = primary ? "primary" : "secondary";
  const hint = text(isCandidate(input.candidates, copy, input.game.slug) ? "stage.candidateHint" : "stage.playHint");
  if (copy.running) return action("play", text("stage.running"), style, true, hint);
  const phase = jobOfGame(input)?.phase;
  if (phase === "installing" || phase === "removing") return action("play", text(`job.${phase}`), style, true, hint);
  return action("play", text("stage.play"), style, false, hint);
}

function healthyActions(input: StageInput, copy: InstalledGame, facts: HealthyFacts): Action[] {
  const actions: Action[] = [];
  const showUpdate = facts.update !== null && facts.broken === 0;
  if (showUpdate) {
    const hint = text(facts.update!.status === "candidate" ? "stage.candidateHint" : "stage.updateHint");
    actions.push(action("update", text("stage.updateAction"), "primary", blocked(input), hint));
  }
  actions.push(playButton(input, copy, !showUpdate));
  if (facts.broken > 0 && facts.hasEdition && isOnline(input.account))
    actions.push(action("repair", text("verify.repair"), "secondary", blocked(input), text("verify.repairHint")));
  if (facts.showsPublic) {
    if (!input.account.signedIn)
      actions.push(action("sign-in-to-update", text("stage.signInToUpdate"), "secondary", input.signingIn));
    else actions.push(action("get-latest", text("stage.getLatest"), "secondary"));
  }
  return actions;
}

function healthyNote(input: StageInput, copy: InstalledGame, facts: HealthyFacts): StageNote | null {
  if (copy.recovery) return note({ raw: copy.recovery }, true);
  if (facts.check && input.job === null) {
    if (facts.broken === 0) return note(text("verify.ok"));
    return note({ key: "verify.broken", count: facts.broken }, true);
  }
  if (facts.update) {
    const key = facts.update.status === "candidate" ? "stage.candidateAvailable" : "stage.updateAvailable";
    return note(text(key, { version: facts.update.label }), false, [], true);
  }
  if (facts.publicRelease) return note(text("stage.updateAvailable", { version: facts.publicRelease.label }), false, [], true);
  const switchable = switchableEditions(copy, input.account, input.game.slug);
  if (editionOf(copy) === "base" && switchable.includes("deluxe")) {
    const option = action("switch-deluxe", text("switch.action"), "quiet", blocked(input) || copy.running);
    return note(text("switch.available", { edition: editionName("deluxe") }), false, [option]);
  }
  return null;
}

function healthy(input: StageInput, copy: InstalledGame, view: StageView): StageView {
  const facts = healthyFacts(input, copy);
  const steam = steamCopy(input.game, input.scan);
  const trailing = steam
    ? [action("play-on-steam", text("stage.playOnSteamScope", { scope: scopeText(steam.scope) }), "icon", steam.running)]
    : [];
  if (trailing[0]) trailing[0].icon = "steam";
  const meta = versionMeta(copy);
  if (isCandidate(input.candidates, copy, input.game.slug)) meta.tag = candidateTag();
  return {
    ...view,
    kind: "healthy",
    actions: healthyActions(input, copy, facts),
    trailing,
    manage: manageItems(input, copy),
    meta: [meta],
    note: healthyNote(input, copy, facts),
    promotion: facts.showsPublic,
    notes: facts.update ? (input.offer?.notes ?? []) : [],
  };
}

function damaged(input: StageInput, copy: InstalledGame, view: StageView): StageView {
  const edition = editionOf(copy);
  const hasEdition = edition !== null && accountEditions(input.account, input.game.slug).includes(edition);
  const repairing = jobOfGame(input)?.kind === "repair";
  const actions = [action("locate", text("stage.locate"), "secondary")];
  if (repairing || (isOnline(input.account) && input.job === null && hasEdition))
    actions.push(action("repair", text("verify.repair"), "primary", repairing || input.busy, text("verify.repairHint")));
  return {
    ...view,
    kind: "damaged",
    actions,
    manage: manageItems(input, copy),
    meta: [versionMeta(copy)],
    note: note(text("stage.damaged"), true),
  };
}

function steamStage(input: StageInput, view: StageView): StageView | null {
  const steam = steamCopy(input.game, input.scan);
  if (!steam || steam.steamAppId === null) return null;
  const play = steam.running
    ? action("play-on-steam", text("stage.running"), "primary", true)
    : action("play-on-steam", text("stage.playOnSteam"), "primary");
  play.icon = "steam";
  return {
    ...view,
    kind: "steam",
    copy: steam,
    label: text("stage.steamLabel", { scope: scopeText(steam.scope) }),
    steamMark: true,
    actions: [play, action("locate", text("stage.locate"), "secondary")],
    meta: [versionMeta(steam)],
    note: note(text("stage.steamInfo")),
    progress: false,
    detailsDir: steam.dir,
    saveFolder: steam.saveFolder,
  };
}

/** Why the install button cannot be used right now, if there is a reason to tell. */
function installBlocker(input: StageInput): Text | null {
  const account = input.account;
  if (!account.signedIn) return text("stage.signInToInstall");
  if (account.offline) return text("account.unreachable");
  if (accountEditions(account, input.game.slug).length === 0) return text("stage.installNoAccess");
  if (input.offer && !input.offer.release) return text("stage.installNothing");
  return null;
}

function notInstalled(input: StageInput, view: StageView): StageView {
  const job = jobOfGame(input);
  const base: StageView = { ...view, kind: "not-installed", label: accountLabel(input) };
  if (job) {
    return {
      ...base,
      actions: [action("install", text("stage.install"), "primary", true)],
      meta: [{ text: text("install.to", { folder: shortFolder(job.dir) }), title: job.dir }],
    };
  }
  const prompt = input.installPrompt?.game === input.game.slug ? input.installPrompt : null;
  if (prompt) return installPromptStage(input, base, prompt);
  const blocker = installBlocker(input);
  const install = action("install", text("stage.install"), "primary", blocker !== null || blocked(input));
  if (blocker) install.hint = blocker;
  return {
    ...base,
    actions: [install, action("locate", text("stage.locate"), "secondary")],
    note: notInstalledNote(input, input.account.signedIn ? blocker : null),
  };
}

function accountLabel(input: StageInput): Text | null {
  const prompt = input.installPrompt?.game === input.game.slug ? input.installPrompt : null;
  const edition = prompt?.edition ?? accountEditions(input.account, input.game.slug)[0];
  if (edition === undefined) return null;
  return text(edition === "deluxe" ? "edition.deluxeEdition" : "edition.baseEdition");
}

function installPromptStage(input: StageInput, view: StageView, prompt: InstallPrompt): StageView {
  const meta: Meta = { text: text("install.to", { folder: shortFolder(prompt.dir) }), title: prompt.dir };
  if (prompt.candidate) meta.tag = candidateTag();
  const needed = { bytes: prompt.needed };
  const spaceNote = prompt.problem
    ? note({ raw: prompt.problem }, true)
    : prompt.free === null
      ? note(text("install.size", { needed }))
      : note(text("install.space", { needed, free: { bytes: prompt.free } }));
  return {
    ...view,
    actions: [
      action("install-confirm", text("stage.install"), "primary", prompt.problem !== null || blocked(input)),
      action("install-change", text("install.change"), "secondary", input.busy),
      action("install-cancel", text("install.cancel"), "quiet"),
    ],
    meta: [meta],
    note: spaceNote,
    shortcuts: true,
  };
}

function notInstalledNote(input: StageInput, reason: Text | null): StageNote {
  const found = foundCopy(input.game, input.scan);
  if (found) {
    return note(text("found.note", { version: found.label, folder: shortFolder(found.dir) }), false, [
      action("found-add", text("found.add"), "secondary", input.busy),
      action("found-dismiss", text("found.dismiss"), "quiet", input.busy),
    ]);
  }
  if (input.uninstalled) {
    const { kept, dir } = input.uninstalled;
    return note(kept > 0 ? text("uninstall.doneKept", { folder: dir }) : text("uninstall.done"));
  }
  return note(reason ?? text("stage.locateHint"));
}

function manageItems(input: StageInput, copy: InstalledGame): MenuItem[] {
  const busy = blocked(input);
  const items: MenuItem[] = [{ action: "open-folder", label: text("stage.openFolder"), disabled: false }];
  if (copy.saveFolder)
    items.push({ action: "open-saves", label: text("stage.saveFiles"), hint: text("stage.saveFilesHint"), disabled: false });
  items.push({ action: "verify", label: text("manage.verify"), hint: text("manage.verifyHint"), disabled: busy });
  if (copy.previous) {
    const label = text("manage.restore", { version: copy.previous });
    items.push({ action: "restore", label, hint: text("manage.restoreHint"), disabled: busy || copy.running });
  }
  for (const edition of switchableEditions(copy, input.account, input.game.slug)) {
    const item: MenuItem = {
      action: `switch-${edition}`,
      label: text("manage.switch", { edition: editionName(edition) }),
      hint: text("manage.switchHint"),
      disabled: busy || copy.running,
    };
    if (edition === "base") item.tag = text("manage.testersOnly");
    items.push(item);
  }
  items.push({
    action: "uninstall",
    label: text("manage.uninstall"),
    hint: text("manage.uninstallHint"),
    disabled: busy || copy.running,
  });
  return items;
}

function withFailure(input: StageInput, view: StageView): StageView {
  const failure = input.failure;
  if (!failure) return view;
  return {
    ...view,
    failure: {
      text: failureText(failure.raw, input.knows),
      raw: failure.raw,
      dir: failure.dir,
      retryDisabled: blocked(input) || failure.retry === null,
    },
  };
}
