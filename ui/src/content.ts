// The content built into the page, used until a valid package arrives, and
// where the page finds a game's art.
import type { Content, Game } from "./content-model";
import { validateContent } from "./content-validate";

const CATALOG = {
  games: [
    {
      slug: "moonlit-harbor",
      title: "Moonlit Harbor",
      status: "available",
      capsule: "moonlit-harbor-capsule.png",
      hero: "moonlit-harbor-hero.png",
      logo: "moonlit-harbor-logo.png",
      heroPosition: [50, 35],
      description:
        "Keep the lighthouse burning through one long winter night, and learn who keeps rowing out to the reef.",
      variants: ["MoonlitHarbor"],
      steamAppIds: [4100010],
      changelogUrl: "https://www.ashgrove.example/games/moonlit-harbor/changes",
      accent: [92, 140, 214],
    },
    {
      slug: "ember-tide",
      title: "Ember Tide",
      status: "available",
      capsule: "ember-tide-capsule.png",
      hero: "ember-tide-hero.png",
      heroPosition: [40, 50],
      description: "A volcanic archipelago, a stubborn ferry and a crew that argues about everything.",
      variants: ["EmberTide"],
      accent: [226, 112, 58],
    },
    {
      slug: "hollow-signal",
      title: "Hollow Signal",
      status: "planned",
      capsule: "hollow-signal-capsule.png",
      description: "Something on the old radio band answers back.",
      accent: [120, 190, 140],
    },
  ],
};

const LINKS = {
  links: [
    { id: "members", label: "Members area", url: "https://members.ashgrove.example/", icon: "members" },
    { id: "site", label: "Ashgrove", url: "https://www.ashgrove.example/", icon: "globe" },
  ],
  footer: [
    { id: "help", label: "Help", url: "https://www.ashgrove.example/help" },
    { id: "privacy", label: "Privacy", url: "https://www.ashgrove.example/privacy" },
  ],
};

const LAUNCHER = { downloadPage: "https://www.ashgrove.example/launcher" };

/** Built-in content passes the same checks as downloaded content. */
export function builtInContent(): Content {
  const content = validateContent(CATALOG, LINKS, LAUNCHER);
  if (!content) throw new Error("built-in content does not validate");
  return content;
}

/** The address of an image: the package's own copy, else the built-in brand art. */
export function imageUrl(content: Content, name: string | undefined): string | null {
  if (!name) return null;
  return content.images[name] ?? `/brand/art/${name}`;
}

export function findGame(content: Content, slug: string | null | undefined): Game | undefined {
  return content.games.find((game) => game.slug === slug);
}

export function allSteamAppIds(content: Content): number[] {
  return content.games.flatMap((game) => game.steamAppIds);
}

export function footerLink(content: Content, id: string): string | null {
  return content.footer.find((link) => link.id === id)?.url ?? null;
}

export function contentLink(content: Content, id: string): string | null {
  return content.links.find((link) => link.id === id)?.url ?? null;
}
