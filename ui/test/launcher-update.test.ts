// When the launcher's own update may install by itself: never over a running
// game or job, and never where the system's package manager updates it.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { InstalledGame, JobProgress } from "../src/model";

const invoke = vi.fn<(command: string, args?: object) => Promise<unknown>>();
let throughPackage = false;
let scanned: InstalledGame[] = [];
let runningJob: JobProgress | null = null;

vi.mock("../src/bridge", () => ({
  invoke: (command: string, args?: object) => invoke(command, args),
  log: () => {},
  rawError: (error: unknown) => String(error),
  updatesThroughPackage: () => throughPackage,
}));
vi.mock("../src/refresh", () => ({
  rescan: async () => {
    state.scan = { games: scanned, problems: [], found: [] };
  },
}));
vi.mock("../src/frame/toast", () => ({ showToast: () => {} }));

const { state } = await import("../src/state");
const { checkLauncherUpdate } = await import("../src/launcher-update");

const game = (running: boolean) => ({ game: "moonlit-harbor", dir: "/games/moonlit-harbor", running }) as unknown as InstalledGame;
const job = { game: "ember-tide", kind: "install", dir: "x", phase: "downloading", done: 1, total: 2, paused: false } as JobProgress;

beforeEach(() => {
  invoke.mockReset();
  invoke.mockImplementation(async (command) => {
    if (command === "launcher_update") return { version: "0.3.0", automatic: true };
    if (command === "current_job") return runningJob;
    return null;
  });
  Object.assign(state, { launcherUpdate: null, launcherUpdating: null, launcherReady: false, job: null, busy: false });
});

const called = () => invoke.mock.calls.map(([command, args]) => (args === undefined ? command : `${command} ${JSON.stringify(args)}`));

describe("the automatic launcher update at start-up", () => {
  it.each([
    { what: "an idle launcher installs at once", games: [game(false)], job: null, package: false, then: 'install_launcher_update {"automatic":true}' },
    { what: "a running game only gets it prepared", games: [game(false), game(true)], job: null, package: false, then: "prepare_launcher_update" },
    { what: "a running job only gets it prepared", games: [], job, package: false, then: "prepare_launcher_update" },
    { what: "through the package manager nothing is fetched or started", games: [], job: null, package: true, then: null },
  ])("$what", async (c) => {
    scanned = c.games;
    runningJob = c.job;
    throughPackage = c.package;
    await checkLauncherUpdate(true);
    const updates = called().filter((line) => line.includes("_launcher_update"));
    expect(updates).toEqual(c.then ? [c.then] : []);
    expect(state.launcherUpdate?.version).toBe("0.3.0");
  });
});
