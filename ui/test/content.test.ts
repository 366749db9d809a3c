import { afterEach, describe, expect, it, vi } from "vitest";
import { builtInContent } from "../src/content";
import { readTextTable, validateContent } from "../src/content-validate";

const game = (extra: Record<string, unknown> = {}): Record<string, unknown> => ({
  slug: "moonlit-harbor",
  title: "Moonlit Harbor",
  status: "available",
  capsule: "moonlit-harbor-capsule.png",
  ...extra,
});
const links = {
  links: [{ id: "site", label: "Site", url: "https://www.example.test/", icon: "globe" }],
  footer: [{ id: "help", label: "Help", url: "https://www.example.test/help" }],
};
const launcher = { downloadPage: "https://www.example.test/launcher" };
const catalog = (...games: unknown[]): unknown => ({ games });

describe("content validation", () => {
  it("accepts the built-in content, with all three games and the help link", () => {
    const content = builtInContent();
    expect(content.games.map((g) => g.slug)).toEqual(["moonlit-harbor", "ember-tide", "hollow-signal"]);
    expect(content.footer.some((link) => link.id === "help")).toBe(true);
  });

  it.each([
    ["a footer without the help link", catalog(game()), { ...links, footer: [{ id: "privacy", label: "Privacy", url: "https://x.test/p" }] }, launcher],
    ["only drafts", catalog(game({ status: "draft" })), links, launcher],
    ["no games", catalog(), links, launcher],
    ["an unknown status", catalog(game(), game({ slug: "b", status: "soon" })), links, launcher],
    ["a draft without a capsule", catalog(game(), game({ slug: "b", status: "draft", capsule: undefined })), links, launcher],
    ["a slug with capitals", catalog(game({ slug: "Moonlit" })), links, launcher],
    ["a capsule that is no image name", catalog(game({ capsule: "art/capsule.gif" })), links, launcher],
    ["a download page over http", catalog(game()), links, { downloadPage: "http://www.example.test/" }],
  ])("refuses a package with %s", (_name, catalogDoc, linksDoc, launcherDoc) => {
    expect(validateContent(catalogDoc, linksDoc, launcherDoc)).toBeNull();
  });

  it("skips drafts and keeps the order of the others", () => {
    const content = validateContent(catalog(game({ slug: "a" }), game({ slug: "b", status: "draft" }), game({ slug: "c", status: "planned" })), links, launcher);
    expect(content?.games.map((g) => `${g.slug}:${g.status}`)).toEqual(["a:available", "c:planned"]);
  });

  it("drops invalid optional members one by one", () => {
    const content = validateContent(
      catalog(
        game({
          hero: "hero.gif",
          logo: "logo.webp",
          heroPosition: [50, 101],
          description: "x".repeat(601),
          variants: ["Base", "", "y".repeat(81), 3, "Deluxe"],
          steamAppIds: [10, -1, 2.5, "7", 20],
          steamUrl: "http://store.example.test/",
          changelogUrl: "https://www.example.test/changes",
          accent: [10, 20, 256],
        }),
      ),
      {
        links: [...links.links, { id: "odd", label: "Odd", url: "https://x.test/", icon: "rss" }],
        footer: [...links.footer, { id: "long", label: "z".repeat(41), url: "https://x.test/" }],
      },
      launcher,
    );
    expect(content?.games[0]).toEqual({
      slug: "moonlit-harbor",
      title: "Moonlit Harbor",
      status: "available",
      capsule: "moonlit-harbor-capsule.png",
      logo: "logo.webp",
      variants: ["Base", "Deluxe"],
      steamAppIds: [10, 20],
      changelogUrl: "https://www.example.test/changes",
    });
    expect(content?.links.map((l) => l.id)).toEqual(["site"]);
    expect(content?.footer.map((l) => l.id)).toEqual(["help"]);
  });

  it("takes only well-formed text keys and texts of at most 2,000 characters", () => {
    expect(
      readTextTable({ "ok.key-1_x": "yes", "bad key": "no", ["k".repeat(101)]: "no", long: "l".repeat(2001), num: 3, edge: "e".repeat(2000) }),
    ).toEqual({ "ok.key-1_x": "yes", edge: "e".repeat(2000) });
  });
});

describe("applying downloaded content", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("keeps the current content and writes the log line when the package does not validate", async () => {
    const invoke = vi.fn(() => Promise.resolve(null));
    vi.stubGlobal("window", { corvane: { invoke } });
    const { applyContent } = await import("../src/refresh");
    const { state } = await import("../src/state");
    const before = state.content;
    applyContent({ catalog: catalog(game()), links: { ...links, footer: [] }, launcher, images: {}, strings: {} });
    expect(state.content).toBe(before);
    expect(invoke).toHaveBeenCalledWith("ui_log", { message: "downloaded content did not validate; keeping the current content" });

    applyContent({ catalog: catalog(game({ slug: "new-game" })), links, launcher, images: {}, strings: {} });
    expect(state.content.games.map((g) => g.slug)).toEqual(["new-game"]);
    expect(state.selected).toBe("new-game");
  });
});
