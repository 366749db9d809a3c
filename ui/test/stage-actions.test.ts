import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Game } from "../src/content-model";

const invoke = vi.fn<(command: string, args?: object) => Promise<unknown>>();
const rescan = vi.fn(async () => {});
const refreshOffers = vi.fn(async () => {});
const showToast = vi.fn();

vi.mock("../src/bridge", () => ({
  invoke: (command: string, args?: object) => invoke(command, args),
  log: () => {},
  openUrl: () => {},
  rawError: (error: unknown) => String(error),
  windowControls: { minimize: () => {}, close: () => {}, toggleMaximize: () => {}, startDragging: () => {} },
}));
vi.mock("../src/refresh", () => ({ rescan, refreshOffers }));
vi.mock("../src/frame/toast", () => ({ showToast, noticeOutdated: () => {}, flashCopied: () => {} }));

const { state } = await import("../src/state");
const actions = await import("../src/stage/actions");
const { copy, offer } = await import("./stage-fixtures");

const game = { slug: "moonlit-harbor", title: "Moonlit Harbor", status: "available", capsule: "c.png", variants: ["Deluxe"], steamAppIds: [] } as Game;
const installed = copy();

beforeEach(() => {
  vi.clearAllMocks();
  state.busy = false;
  state.job = null;
  state.jobFailures = {};
  state.offers = { [game.slug]: offer("0.0.6.1d") };
  state.verified = {};
});

describe("running a game action", () => {
  it("keeps a failure with a retry that runs the action again, and always clears the busy flag", async () => {
    invoke.mockRejectedValueOnce("error.update.disk|No space left on device");
    await actions.updateGame(game, installed);
    const failure = state.jobFailures[game.slug];
    expect(failure).toMatchObject({ raw: "error.update.disk|No space left on device", dir: installed.dir });
    expect(state.busy).toBe(false);
    expect(rescan).toHaveBeenCalledOnce();

    invoke.mockResolvedValueOnce({ result: "done", label: "0.0.6.1d", downloaded: 1 });
    failure?.retry?.();
    await vi.waitFor(() => expect(refreshOffers).toHaveBeenCalledTimes(2));
    expect(invoke).toHaveBeenLastCalledWith("start_update", { game: game.slug, dir: installed.dir, edition: null });
    expect(state.jobFailures[game.slug]).toBeUndefined();
    expect(state.offers[game.slug]).toBeUndefined();
  });

  it("refuses to start while another action is being prepared or a job runs", async () => {
    state.busy = true;
    await actions.repair(game, installed);
    state.busy = false;
    state.job = { game: "ember-tide", kind: "install", dir: "x", phase: "downloading", done: 1, total: 2, paused: false };
    await actions.repair(game, installed);
    expect(invoke).not.toHaveBeenCalled();
  });

  it("keeps a check's result and the offer, without rescanning", async () => {
    const result = { ok: 88, damaged: 2, missing: 0, files: ["data/a.pak", "data/b.pak"] };
    invoke.mockResolvedValueOnce(result);
    await actions.verify(game, installed);
    expect(state.verified[installed.dir]).toEqual(result);
    expect(state.offers[game.slug]).toBeDefined();
    expect(rescan).not.toHaveBeenCalled();
  });

  it("turns a switch offer without a release into the game's failure", async () => {
    invoke.mockResolvedValueOnce({ upToDate: false, release: null, notes: [] });
    await actions.openSwitchPrompt(game, installed, "base");
    expect(state.switchPrompt).toBeNull();
    expect(state.jobFailures[game.slug]?.raw).toBe("error.install.noRelease");
    expect(state.busy).toBe(false);
  });
});

describe("play", () => {
  it("starts the game once for two quick presses, and names the folder when it fails", async () => {
    invoke.mockResolvedValue(null);
    await Promise.all([actions.play(installed), actions.play(installed)]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(rescan).toHaveBeenCalledOnce();

    vi.useFakeTimers({ now: Date.now() + 1600 });
    invoke.mockRejectedValueOnce("error.play.exeMissing");
    await actions.play(installed);
    vi.useRealTimers();
    expect(showToast).toHaveBeenCalledWith("error.play.exeMissing", { folder: installed.dir });
  });
});
