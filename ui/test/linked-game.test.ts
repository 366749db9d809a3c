import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const links = {
  links: [{ id: "site", label: "Site", url: "https://www.example.test/", icon: "globe" }],
  footer: [{ id: "help", label: "Help", url: "https://www.example.test/help" }],
};
const launcher = { downloadPage: "https://www.example.test/launcher" };
/** A content package with the built-in game and the named others. */
const withGames = (...slugs: string[]): unknown => ({
  catalog: { games: ["moonlit-harbor", ...slugs].map((slug) => ({ slug, title: slug, status: "available", capsule: `${slug}.png` })) },
  links,
  launcher,
  images: {},
});

/** A fresh page whose first content sync answers when the test says. */
async function page() {
  vi.resetModules();
  let answerSync: (answer: unknown) => void = () => {};
  const firstSync = new Promise((resolve) => (answerSync = resolve));
  let syncs = 0;
  const invoke = vi.fn((command: string) => {
    if (command === "sync_content") return ++syncs === 1 ? firstSync : Promise.resolve(withGames("ember-tide", "far-shore"));
    return Promise.resolve(null);
  });
  vi.stubGlobal("window", { corvane: { invoke } });
  const refresh = await import("../src/refresh");
  const { state } = await import("../src/state");
  const loading = refresh.loadContent();
  await vi.waitFor(() => expect(syncs).toBe(1));
  const endFirstSync = async (answer: unknown): Promise<void> => {
    answerSync(answer);
    await loading;
  };
  return { refresh, state, endFirstSync };
}

describe("a link to a game the content does not know", () => {
  beforeEach(() => vi.stubGlobal("localStorage", undefined));
  afterEach(() => vi.unstubAllGlobals());

  it("takes the stage when the first sync after start-up brings the game", async () => {
    const { refresh, state, endFirstSync } = await page();
    refresh.selectLinkedGame("far-shore");
    expect(state.selected).toBe("moonlit-harbor");
    await endFirstSync(withGames("far-shore"));
    expect(state.selected).toBe("far-shore");
  });

  type Refresh = Awaited<ReturnType<typeof page>>["refresh"];
  it.each([
    ["the first sync ends without it", (_r: Refresh) => {}, "moonlit-harbor"],
    ["the player picks a game meanwhile", (r: Refresh) => r.selectGame("ember-tide"), "ember-tide"],
    ["a later link names a game that exists", (r: Refresh) => r.selectLinkedGame("ember-tide"), "ember-tide"],
  ])("is forgotten once %s", async (_name, meanwhile, shown) => {
    const { refresh, state, endFirstSync } = await page();
    refresh.selectLinkedGame("far-shore");
    meanwhile(refresh);
    await endFirstSync(withGames("ember-tide"));
    expect(state.selected).toBe(shown);
    // Content that brings the game later no longer moves the stage.
    await refresh.syncContent();
    expect(state.content.games.some((game) => game.slug === "far-shore")).toBe(true);
    expect(state.selected).toBe(shown);
  });

  it("is not armed when it arrives after the first sync", async () => {
    const { refresh, state, endFirstSync } = await page();
    await endFirstSync(null);
    refresh.selectLinkedGame("far-shore");
    await refresh.syncContent();
    expect(state.selected).toBe("moonlit-harbor");
  });
});
