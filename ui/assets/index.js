// A small page that proves the bridge: one command, the events, the window
// buttons. The launcher's real page replaces it.
"use strict";

const corvane = window.corvane;
const status = document.getElementById("status");
const events = document.getElementById("events");

function showEvent(name, payload) {
  const item = document.createElement("li");
  item.dataset.event = name;
  item.textContent = `${name} ${JSON.stringify(payload)}`;
  events.append(item);
}

for (const name of ["job-progress", "launcher-update-progress", "game-exited", "open-game"]) {
  corvane.listen(name, (payload) => showEvent(name, payload));
}

document.getElementById("show-settings").addEventListener("click", async () => {
  const answer = document.getElementById("answer");
  try {
    answer.textContent = JSON.stringify(await corvane.invoke("get_settings"), null, 2);
  } catch (error) {
    answer.textContent = String(error);
  }
});

document.getElementById("minimize").addEventListener("click", () => corvane.window.minimize());
document.getElementById("maximize").addEventListener("click", () => corvane.window.toggleMaximize());
document.getElementById("close").addEventListener("click", () => corvane.window.close());
const titleBar = document.getElementById("title-bar");
titleBar.addEventListener("mousedown", (event) => {
  if (event.button === 0 && !event.target.closest("button")) corvane.window.startDragging();
});
titleBar.addEventListener("dblclick", (event) => {
  if (!event.target.closest("button")) corvane.window.toggleMaximize();
});

corvane.invoke("take_pending_game").then((game) => {
  status.textContent = game ? `Opening ${game}` : "Ready";
  document.body.dataset.pendingGame = game ?? "";
  document.body.dataset.ready = "true";
});
