// The running job: its block on the stage, and the handling of each
// "job-progress" payload. While a download only advances, the block is
// touched in place rather than rebuilding the page many times a second.
import { h } from "../dom";
import { formatNumber, language, t } from "../i18n/texts";
import type { JobProgress } from "../model";
import { state, update } from "../state";
import { cancelJob, pauseJob } from "./actions";
import { barPercent, hasControls, isDownloading, jobText, updatesInPlace } from "./job-text";
import { resolve, speedText } from "./resolve";
import { STALL_MS, SpeedMeter, formatDuration, type Reading } from "./speed";

const meter = new SpeedMeter();

interface Readout {
  speed: string | null;
  timeLeft: string | null;
}

function readout(job: JobProgress): Readout {
  const reading: Reading | null = meter.reading(job);
  if (!reading) return { speed: null, timeLeft: null };
  return {
    speed: speedText(reading.speed),
    timeLeft:
      reading.secondsLeft === null ? null : t("job.timeLeft", { time: formatDuration(reading.secondsLeft, language()) }),
  };
}

function setBar(bar: HTMLElement, fill: HTMLElement, job: JobProgress): void {
  const percent = barPercent(job);
  if (percent === null) {
    bar.removeAttribute("aria-valuenow");
    bar.removeAttribute("aria-valuetext");
    return;
  }
  fill.style.setProperty("width", `${percent}%`);
  bar.setAttribute("aria-valuenow", String(percent));
  bar.setAttribute("aria-valuetext", formatNumber(percent / 100, { style: "percent", maximumFractionDigits: 1 }));
}

function setReadout(el: HTMLElement | null, value: string | null): void {
  if (!el) return;
  el.textContent = value ?? "";
  el.hidden = value === null;
}

function controls(job: JobProgress): HTMLElement | null {
  if (!hasControls(job)) return null;
  const downloading = job.phase === "downloading";
  return h(
    "div",
    { class: "progress-controls" },
    h("button", {
      type: "button",
      class: "button quiet small",
      "data-action": job.paused ? "resume" : "pause",
      disabled: !downloading,
      text: t(job.paused ? "job.resume" : "job.pause"),
      on: { click: () => pauseJob(!job.paused) },
    }),
    h("button", {
      type: "button",
      class: "button quiet small",
      "data-action": "cancel-job",
      disabled: job.phase === "installing",
      title: t("job.cancelHint"),
      text: t("job.cancel"),
      on: { click: cancelJob },
    }),
  );
}

export function renderProgress(job: JobProgress): HTMLElement {
  const percent = barPercent(job);
  const fill = h("div", { class: "progress-fill" });
  const bar = h(
    "div",
    {
      class: ["progress-bar", percent === null && "indeterminate", job.paused && "paused"],
      role: "progressbar",
      "aria-label": resolve(jobText(job)),
      "aria-valuemin": "0",
      "aria-valuemax": "100",
    },
    fill,
  );
  setBar(bar, fill, job);
  const shown = readout(job);
  const speed = h("span", { class: "progress-speed", "data-testid": "speed" });
  const timeLeft = h("span", { class: "progress-time", "data-testid": "time-left" });
  setReadout(speed, shown.speed);
  setReadout(timeLeft, shown.timeLeft);
  return h(
    "div",
    { class: "progress", "data-testid": "progress", "data-game": job.game, "data-phase": job.phase },
    h(
      "div",
      { class: "progress-line" },
      h("span", { class: "progress-text", "data-testid": "progress-text", "aria-live": "off", text: resolve(jobText(job)) }),
      h("span", { class: "progress-readout" }, speed, timeLeft),
    ),
    bar,
    controls(job),
  );
}

function blockOf(job: JobProgress): HTMLElement | null {
  return document.querySelector<HTMLElement>(`[data-testid="progress"][data-game="${CSS.escape(job.game)}"]`);
}

function patchReadout(block: HTMLElement, job: JobProgress): void {
  const shown = readout(job);
  setReadout(block.querySelector<HTMLElement>('[data-testid="speed"]'), shown.speed);
  setReadout(block.querySelector<HTMLElement>('[data-testid="time-left"]'), shown.timeLeft);
}

let stallTimer: ReturnType<typeof setTimeout> | undefined;

/** A stalled download may send no events at all, and then nothing would take
    the figures away: look again once the last one is old enough to count. */
function watchForStall(job: JobProgress | null): void {
  clearTimeout(stallTimer);
  if (!job || job.phase !== "downloading" || job.paused) return;
  stallTimer = setTimeout(() => {
    const block = state.job === job ? blockOf(job) : null;
    if (block) patchReadout(block, job);
  }, STALL_MS + 100);
}

/** Rewrites the text, the bar and the readout of the block on screen; false when there is none. */
function patch(job: JobProgress): boolean {
  const block = blockOf(job);
  const text = block?.querySelector<HTMLElement>('[data-testid="progress-text"]');
  const bar = block?.querySelector<HTMLElement>('[role="progressbar"]');
  const fill = bar?.querySelector<HTMLElement>(".progress-fill");
  if (!block || !text || !bar || !fill) return false;
  const words = resolve(jobText(job));
  text.textContent = words;
  bar.setAttribute("aria-label", words);
  setBar(bar, fill, job);
  patchReadout(block, job);
  return true;
}

/** Wired to "job-progress" and to the answer of current_job. */
export function onJobProgress(payload: JobProgress | null): void {
  const previous = state.job;
  meter.record(payload);
  watchForStall(payload);
  if (payload && updatesInPlace(previous, payload) && isDownloading(payload) && patch(payload)) {
    state.job = payload;
    return;
  }
  update(() => {
    state.job = payload;
  });
}
