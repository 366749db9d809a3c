// The animated background behind the stage art: soft orbs, small sparks and a
// slow wave, all moved by style-sheet animations.
import { h } from "../dom";
import { motionOn } from "../storage";
import { orb, ORB_COUNT, phaseDelay, spark, SPARK_COUNT, wave, type Cycle, type Painting, type Particle } from "./particles";

/** Duration, start and, where stepped, the steps; the style sheet's own timing is the smooth one. */
function timing(cycle: Cycle, now: number): Record<string, string> {
  const style: Record<string, string> = {
    // Three decimals keep every time on the tick exactly.
    "animation-duration": `${cycle.duration.toFixed(3)}s`,
    "animation-delay": `${phaseDelay(cycle, now).toFixed(3)}s`,
  };
  if (cycle.steps !== null) style["animation-timing-function"] = `steps(${cycle.steps})`;
  return style;
}

function particle(className: string, p: Particle, now: number): HTMLElement {
  return h("span", {
    class: className,
    style: {
      "--x": `${p.x.toFixed(2)}%`,
      "--y": `${p.y.toFixed(2)}%`,
      "--size": `${p.size.toFixed(1)}px`,
      "--opacity": p.opacity.toFixed(3),
      "--drift": `${p.drift.toFixed(1)}px`,
      "--rise": `${p.rise.toFixed(1)}px`,
      ...timing(p, now),
    },
  });
}

function range(count: number): number[] {
  return Array.from({ length: count }, (_, i) => i);
}

/** The layers, or null when the player turned the motion off. */
export function renderBackground(painting: Painting): HTMLElement | null {
  if (!motionOn()) return null;
  const now = (typeof performance !== "undefined" ? performance.timeOrigin + performance.now() : Date.now()) / 1000;
  return h(
    "div",
    { class: "ambient", "aria-hidden": "true" },
    h("div", { class: "ambient-wave", style: timing(wave(painting), now) }),
    h("div", { class: "ambient-layer orbs" }, range(ORB_COUNT).map((i) => particle("orb", orb(i, painting), now))),
    h("div", { class: "ambient-layer sparks" }, range(SPARK_COUNT).map((i) => particle("spark", spark(i, painting), now))),
  );
}

/** Paused while the window is hidden or unfocused: one class on the root. */
export function installMotionPause(): void {
  const sync = (): void => {
    const paused = document.hidden || !document.hasFocus();
    document.documentElement.classList.toggle("motion-paused", paused);
  };
  window.addEventListener("focus", sync);
  window.addEventListener("blur", sync);
  document.addEventListener("visibilitychange", sync);
  sync();
}
