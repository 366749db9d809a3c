// The stage's entry animation plays once per game or view change. Rebuilds in
// between keep it running by starting the new tree's animation at the point
// the old one had reached.
const ENTRY_MS = 520;

let shownKey = "";
let enteredAt = 0;

/** Marks the stage element as entering, with the animation's elapsed time. */
export function applyEntry(stage: HTMLElement, key: string, now = performance.now()): void {
  if (key !== shownKey) {
    shownKey = key;
    enteredAt = now;
  }
  const elapsed = now - enteredAt;
  if (elapsed >= ENTRY_MS) return;
  stage.classList.add("entering");
  stage.style.setProperty("--entry-delay", `${-Math.round(elapsed)}ms`);
}
