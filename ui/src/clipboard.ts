// Copies text for the player. WebKit lets a page write to the clipboard only
// while it handles the player's click, and the text (a diagnostics report)
// arrives later; so the write starts at once with the text still on its way.
// Where that is not available, the asynchronous text write or a hidden text
// area and the copy command do it.

export async function copyText(text: string | Promise<string>): Promise<void> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (clipboard?.write && typeof ClipboardItem !== "undefined") {
    const blob = Promise.resolve(text).then((value) => new Blob([value], { type: "text/plain" }));
    try {
      await clipboard.write([new ClipboardItem({ "text/plain": blob })]);
      return;
    } catch {
      // The text itself may have failed; that failure is the caller's to show.
      await blob;
    }
  }
  const value = await text;
  try {
    if (clipboard?.writeText) {
      await clipboard.writeText(value);
      return;
    }
  } catch {
    // Fall through to the oldest way.
  }
  copyWithTextArea(value);
}

function copyWithTextArea(text: string): void {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.setAttribute("aria-hidden", "true");
  area.className = "offscreen";
  const focused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  document.body.appendChild(area);
  area.select();
  try {
    if (!document.execCommand("copy")) throw new Error("copy refused");
  } finally {
    area.remove();
    focused?.focus({ preventScroll: true });
  }
}
