// Measurements that only the laid-out stage can answer: whether the news
// panel still has room beside the actions, and where the manage menu goes.
import { placeManageMenu } from "./manage";

/** The actions row never gets narrower than this. */
export const ACTIONS_MIN = 530;
/** The stage's horizontal margins around the row and beside the news. */
const MARGINS = 96 + 40;
/** Below this the news panel is more squeeze than news. */
export const NEWS_MIN = 260;

/** Pure rule: room left beside the actions row, and whether the news fits in it. */
export function newsFits(stageWidth: number, actionsWidth: number): boolean {
  return stageWidth - MARGINS - Math.max(ACTIONS_MIN, actionsWidth) >= NEWS_MIN;
}

let observer: ResizeObserver | null = null;

/** The width the actions row's buttons need, measured on one line, in whole pixels. */
function actionsWidth(stage: HTMLElement): number {
  const row = stage.querySelector<HTMLElement>(".stage-actions");
  if (!row) return ACTIONS_MIN;
  let width = 0;
  for (const child of row.children) width += child.getBoundingClientRect().width;
  const gap = Number.parseFloat(getComputedStyle(row).columnGap) || 0;
  return Math.max(ACTIONS_MIN, Math.ceil(width + gap * Math.max(0, row.children.length - 1)));
}

export function layoutStage(stage: HTMLElement | null = document.querySelector<HTMLElement>('[data-testid="stage"]')): void {
  if (!stage || !stage.isConnected) return;
  const actions = actionsWidth(stage);
  // The main column keeps the whole row: beside it, the news gives way first.
  stage.style.setProperty("--actions-width", `${actions}px`);
  stage.classList.toggle("news-hidden", !newsFits(stage.clientWidth, actions));
  placeManageMenu(stage);
}

/** Runs the measure once the stage is in the document, and again when its size changes. */
export function watchStage(stage: HTMLElement): void {
  queueMicrotask(() => layoutStage(stage));
  if (typeof ResizeObserver === "undefined") return;
  observer ??= new ResizeObserver(() => layoutStage());
  observer.disconnect();
  observer.observe(stage);
}

// Fonts change the buttons' widths once they arrive.
if (typeof document !== "undefined" && document.fonts) void document.fonts.ready.then(() => layoutStage());
