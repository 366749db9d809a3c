// The stage's big images are kept across rebuilds: a fresh <img> for the same
// picture would blank for a frame while it decodes, so the hero would flicker
// at every change of the page. The same element is moved into the new tree.
import { h } from "../dom";

const kept = new Map<string, HTMLImageElement>();

/** An image element for this address and role, the same one as last time when nothing changed. */
export function keptImage(role: string, src: string, className: string, alt: string): HTMLImageElement {
  const key = `${role}\n${src}`;
  let image = kept.get(key);
  if (!image) {
    for (const old of kept.keys()) if (old.startsWith(`${role}\n`)) kept.delete(old);
    image = h("img", { src, alt, draggable: "false" });
    kept.set(key, image);
  }
  image.className = className;
  image.alt = alt;
  return image;
}
