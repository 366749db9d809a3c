// Bundles the page into OUT: index.html, assets/index.js, assets/index.css.
// Usage: node build.mjs OUT
import { build } from "esbuild";
import { copyFile, mkdir } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error("usage: node build.mjs OUT");
  process.exit(2);
}

await mkdir(join(out, "assets"), { recursive: true });
const common = { bundle: true, minify: true, legalComments: "none", logLevel: "warning" };
await build({
  ...common,
  entryPoints: [join(here, "src/main.ts")],
  outfile: join(out, "assets/index.js"),
  format: "iife",
  target: "es2022",
});
await build({
  ...common,
  entryPoints: [join(here, "styles/index.css")],
  outfile: join(out, "assets/index.css"),
  // Fonts and art are served beside the page under /brand; the style sheet
  // names them and they are not bundled.
  external: ["/brand/*"],
});
await copyFile(join(here, "index.html"), join(out, "index.html"));
