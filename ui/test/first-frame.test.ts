import { afterEach, describe, expect, it, vi } from "vitest";
import { FIRST_FRAME_LIMIT_MS, firstFramePainted } from "../src/first-frame";

/** Whether the promise has settled once the pending jobs have run. */
async function settled(promise: Promise<void>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  await vi.advanceTimersByTimeAsync(0);
  return done;
}

describe("work that waits for the first frame", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("starts after the first frame, or after the limit when no frame comes", async () => {
    vi.useFakeTimers();
    let frame: FrameRequestCallback | null = null;
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => (frame = callback));
    const afterFrame = firstFramePainted();
    expect(await settled(afterFrame)).toBe(false);
    (frame as FrameRequestCallback | null)?.(0);
    expect(await settled(afterFrame)).toBe(true);

    vi.stubGlobal("requestAnimationFrame", () => 0);
    const hidden = firstFramePainted();
    await vi.advanceTimersByTimeAsync(FIRST_FRAME_LIMIT_MS - 1);
    expect(await settled(hidden)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await settled(hidden)).toBe(true);
  });

  it("keeps the network requests of start-up until then", async () => {
    vi.resetModules();
    const invoke = vi.fn((command: string) =>
      Promise.resolve(command === "account_status" ? { signedIn: true, offline: false, games: {} } : null),
    );
    vi.stubGlobal("window", { corvane: { invoke } });
    vi.stubGlobal("localStorage", undefined);
    const refresh = await import("../src/refresh");
    let paint: () => void = () => {};
    const painted = new Promise<void>((resolve) => (paint = resolve));
    const loading = Promise.all([refresh.loadContent(painted), refresh.refreshAccount(painted)]);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(invoke.mock.calls.map(([c]) => c).sort()).toEqual(["account_status", "content"]);
    paint();
    await loading;
    expect(invoke.mock.calls.map(([c]) => c)).toEqual(expect.arrayContaining(["sync_content", "public_releases"]));
  });
});
