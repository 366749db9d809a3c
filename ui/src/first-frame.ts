// The moment the page's first frame is on the screen. What the first screen
// does not show (fresh content, news, offers, the launcher's own update)
// waits for it, so that its requests and their work in the launcher do not
// compete with the first paint on a machine with few cores.

/** Longest wait: a window started hidden paints no frame, and its page still has to refresh. */
export const FIRST_FRAME_LIMIT_MS = 2000;

/** Resolves once a frame has been painted (the task after the next animation frame), or after the limit. */
export function firstFramePainted(): Promise<void> {
  return new Promise((resolve) => {
    const limit = setTimeout(resolve, FIRST_FRAME_LIMIT_MS);
    const painted = (): void => {
      clearTimeout(limit);
      resolve();
    };
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(painted, 0));
  });
}
