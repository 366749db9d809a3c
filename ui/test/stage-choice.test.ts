import { describe, expect, it } from "vitest";
import type { Game } from "../src/content-model";
import type { JobProgress } from "../src/model";
import { chooseStage, type StageInput, type StageView } from "../src/stage/choice";
import { account, copy, offer, scan, tester } from "./stage-fixtures";

const game: Game = {
  slug: "moonlit-harbor",
  title: "Moonlit Harbor",
  status: "available",
  capsule: "moonlit-harbor-capsule.png",
  variants: ["Base", "Deluxe"],
  steamAppIds: [4100010],
};

function input(over: Partial<StageInput> = {}): StageInput {
  return {
    game,
    scan: scan(),
    account: account(),
    signingIn: false,
    offer: null,
    publicReleases: [],
    verified: {},
    job: null,
    failure: null,
    installPrompt: null,
    uninstallPrompt: null,
    switchPrompt: null,
    uninstalled: null,
    busy: false,
    candidates: [],
    hasPatreon: true,
    knows: (key) => key.startsWith("error."),
    ...over,
  };
}

function job(over: Partial<JobProgress> = {}): JobProgress {
  return { game: game.slug, kind: "install", dir: "D:\\Games\\Moonlit Harbor", phase: "downloading", done: 5, total: 10, paused: false, ...over };
}

const actions = (view: StageView): string[] => view.actions.map((a) => a.action);
const disabled = (view: StageView, name: string): boolean | undefined =>
  [...view.actions, ...view.trailing].find((a) => a.action === name)?.disabled;
const noteKey = (view: StageView): string | undefined =>
  view.note && "key" in view.note.text ? view.note.text.key : undefined;
const menu = (view: StageView): string[] => (view.manage ?? []).map((m) => m.action);

describe("stage per situation", () => {
  const damagedCopy = copy({ health: "exe-missing" });
  const steam = copy({ source: "steam", steamAppId: 4100010, variant: "Steam", scope: "Episode1" });
  it.each<[string, Partial<StageInput>, string, string[], string | undefined]>([
    ["planned game", { game: { ...game, status: "planned", steamUrl: "https://s.example/app" } }, "planned", ["wishlist"], "stage.notReleased"],
    ["uninstall prompt", { scan: scan(copy()), uninstallPrompt: { game: game.slug, dir: copy().dir, bytes: 3e9, kept: 2 } }, "uninstall", ["uninstall-confirm", "uninstall-cancel"], "uninstall.questionKept"],
    ["switch prompt", { scan: scan(copy({ channel: "base", label: "0.0.5.1e" })), switchPrompt: { game: game.slug, dir: copy().dir, edition: "deluxe", label: "0.0.6.1d" } }, "switch", ["switch-confirm", "switch-cancel"], "switch.explain"],
    ["healthy copy", { scan: scan(copy()) }, "healthy", ["play"], undefined],
    ["damaged copy", { scan: scan(damagedCopy) }, "damaged", ["locate", "repair"], "stage.damaged"],
    ["damaged copy, signed out", { scan: scan(damagedCopy), account: account([], { signedIn: false }) }, "damaged", ["locate"], "stage.damaged"],
    ["Steam copy only", { scan: scan(steam) }, "steam", ["play-on-steam", "locate"], "stage.steamInfo"],
    ["nothing installed", {}, "not-installed", ["install", "locate"], "stage.locateHint"],
  ])("%s", (_name, over, kind, expected, noteText) => {
    const view = chooseStage(input(over));
    expect(view.kind).toBe(kind);
    expect(actions(view)).toEqual(expected);
    expect(noteKey(view)).toBe(noteText);
  });

  it("warns when switching would go back to an older version", () => {
    const view = chooseStage(input({ scan: scan(copy({ channel: "base", label: "0.0.7.1e" })), switchPrompt: { game: game.slug, dir: copy().dir, edition: "deluxe", label: "0.0.6.1d" } }));
    expect(noteKey(view)).toBe("switch.older");
    expect(view.note?.warning).toBe(true);
  });
});

describe("healthy stage", () => {
  it.each([
    ["0.0.5.1d", false],
    ["0.0.6.1d", true],
  ])("an offer for %s against a 0.0.5.1d copy shows Update: %s", (label, shown) => {
    const view = chooseStage(input({ scan: scan(copy()), offer: offer(label) }));
    expect(actions(view).includes("update")).toBe(shown);
    expect(view.actions.find((a) => a.action === "play")?.style).toBe(shown ? "secondary" : "primary");
    expect(view.notes.length > 0).toBe(shown);
  });

  it("offers Repair instead of Update after a check found 2 damaged files", () => {
    const verified = { [copy().dir]: { ok: 88, damaged: 2, missing: 0, files: ["data/a.pak", "data/b.pak"] } };
    const view = chooseStage(input({ scan: scan(copy()), offer: offer("0.0.6.1d"), verified }));
    expect(actions(view)).toEqual(["play", "repair"]);
    expect(view.note).toMatchObject({ text: { key: "verify.broken", count: 2 }, warning: true });
  });

  it("tells a base copy's deluxe member about the switch", () => {
    const base = copy({ channel: "base", label: "0.0.5.1e", variant: "Base" });
    const view = chooseStage(input({ scan: scan(base), account: account(["base", "deluxe"]) }));
    expect(noteKey(view)).toBe("switch.available");
    expect(view.note?.options.map((o) => o.action)).toEqual(["switch-deluxe"]);
    expect(menu(view)).toContain("switch-deluxe");
  });

  it("gives a tester the base edition in the menu, tagged testers only", () => {
    const view = chooseStage(input({ scan: scan(copy({ saveFolder: "S", previous: "0.0.4.1d" })), account: tester(["deluxe", "base"]) }));
    expect(menu(view)).toEqual(["open-folder", "open-saves", "verify", "restore", "switch-base", "uninstall"]);
    expect(view.manage?.find((m) => m.action === "switch-base")?.tag?.key).toBe("manage.testersOnly");
  });

  it("blocks the copy's actions while it runs or a job changes it", () => {
    const running = chooseStage(input({ scan: scan(copy({ running: true, previous: "0.0.4.1d" })) }));
    expect(running.actions[0]).toMatchObject({ action: "play", label: { key: "stage.running" }, disabled: true });
    expect(running.manage?.filter((m) => m.disabled).map((m) => m.action)).toEqual(["restore", "uninstall"]);
    const installing = chooseStage(input({ scan: scan(copy()), job: job({ kind: "update", phase: "installing" }) }));
    expect(installing.actions[0]).toMatchObject({ label: { key: "job.installing" }, disabled: true });
    expect(installing.progress).toBe(true);
    expect(installing.manage?.find((m) => m.action === "verify")?.disabled).toBe(true);
  });

  it("points a member without the copy's edition at a newer public build", () => {
    const releases = [{ game: game.slug, edition: "deluxe", label: "0.0.7.1d", releaseVersion: "0.0.7.1" }];
    const member = chooseStage(input({ scan: scan(copy()), account: account(["base"]), publicReleases: releases }));
    expect(actions(member)).toEqual(["play", "get-latest"]);
    expect(member.promotion).toBe(true);
    expect(member.note?.text).toEqual({ key: "stage.updateAvailable", values: { version: "0.0.7.1d" } });
    const signedOut = chooseStage(input({ scan: scan(copy()), account: account([], { signedIn: false }), publicReleases: releases, signingIn: true }));
    expect(disabled(signedOut, "sign-in-to-update")).toBe(true);
    const noPatreon = chooseStage(input({ scan: scan(copy()), account: account(["base"]), publicReleases: releases, hasPatreon: false }));
    expect(actions(noPatreon)).toEqual(["play"]);
  });

  it("shows a recovery error before anything else", () => {
    const view = chooseStage(input({ scan: scan(copy({ recovery: "error.update.recoveryRequired|x" })), offer: offer("0.0.6.1d") }));
    expect(view.note).toMatchObject({ text: { raw: "error.update.recoveryRequired|x" }, warning: true });
  });
});

describe("not-installed stage", () => {
  it.each<[string, Partial<StageInput>, string | undefined, string]>([
    ["signed out", { account: account([], { signedIn: false }) }, "stage.signInToInstall", "stage.locateHint"],
    ["offline", { account: account(["deluxe"], { offline: true }) }, "account.unreachable", "account.unreachable"],
    ["no edition", { account: account([]) }, "stage.installNoAccess", "stage.installNoAccess"],
    ["no release", { offer: { upToDate: false, release: null, notes: [] } }, "stage.installNothing", "stage.installNothing"],
    ["ready", {}, undefined, "stage.locateHint"],
  ])("%s", (_name, over, hint, noteText) => {
    const view = chooseStage(input(over));
    const install = view.actions[0];
    expect(install?.hint?.key).toBe(hint);
    expect(install?.disabled).toBe(hint !== undefined);
    expect(noteKey(view)).toBe(noteText);
  });

  it("disables Install while another game's job runs", () => {
    expect(disabled(chooseStage(input({ job: job({ game: "ember-tide" }) })), "install")).toBe(true);
  });

  it("shows the install prompt with sizes, shortcuts and its problem", () => {
    const prompt = { game: game.slug, edition: "deluxe", label: "0.0.6.1d", candidate: true, dir: "D:\\Games\\Moonlit Harbor", needed: 2e9, free: null, problem: null };
    const view = chooseStage(input({ installPrompt: prompt }));
    expect(actions(view)).toEqual(["install-confirm", "install-change", "install-cancel"]);
    expect(view.shortcuts).toBe(true);
    expect(view.meta[0]?.text.values?.folder).toBe("D: · Moonlit Harbor");
    expect(view.meta[0]?.tag?.label.key).toBe("stage.candidateTag");
    expect(noteKey(view)).toBe("install.size");
    expect(noteKey(chooseStage(input({ installPrompt: { ...prompt, free: 5e9 } })))).toBe("install.space");
    const problem = chooseStage(input({ installPrompt: { ...prompt, problem: "error.install.space|2 GB" } }));
    expect(disabled(problem, "install-confirm")).toBe(true);
    expect(problem.note).toMatchObject({ text: { raw: "error.install.space|2 GB" }, warning: true });
  });

  it("follows a running install with a disabled button and its destination", () => {
    const view = chooseStage(input({ job: job() }));
    expect(view.actions).toEqual([expect.objectContaining({ action: "install", disabled: true })]);
    expect(view.meta[0]?.text).toEqual({ key: "install.to", values: { folder: "D: · Moonlit Harbor" } });
    expect(view.progress).toBe(true);
  });

  it("prefers a found copy, then the last uninstall, in the note", () => {
    const found = { games: [], problems: [], found: [{ variant: "Deluxe", label: "0.0.4.1d", dir: "E:\\Old\\MH" }] };
    const view = chooseStage(input({ scan: found, uninstalled: { kept: 0, dir: "x" } }));
    expect(view.note?.options.map((o) => o.action)).toEqual(["found-add", "found-dismiss"]);
    expect(noteKey(chooseStage(input({ uninstalled: { kept: 3, dir: "D:\\G\\MH" } })))).toBe("uninstall.doneKept");
    expect(noteKey(chooseStage(input({ uninstalled: { kept: 0, dir: "D:\\G\\MH" } })))).toBe("uninstall.done");
  });
});

describe("failures", () => {
  it.each([
    ["error.update.disk|No space left on device", { key: "job.errorDisk" }],
    ["error.install.offline|timed out", { key: "job.errorNetwork" }],
    ["error.install.busy", { raw: "error.install.busy" }],
    ["error.nobody.knows", { key: "job.errorGeneric" }],
    ["connection reset", { key: "job.errorGeneric" }],
  ])("%s", (raw, shown) => {
    const failure = { raw, retry: () => {}, dir: copy().dir };
    const view = chooseStage(input({ scan: scan(copy()), failure, knows: (k) => k === "error.update.disk" || k === "error.install.busy" }));
    expect(view.failure?.text).toEqual(shown);
    expect(view.failure?.retryDisabled).toBe(false);
  });

  it("keeps retry disabled while busy", () => {
    const view = chooseStage(input({ busy: true, failure: { raw: "error.update.disk|x", retry: () => {}, dir: null } }));
    expect(view.failure?.retryDisabled).toBe(true);
  });
});
