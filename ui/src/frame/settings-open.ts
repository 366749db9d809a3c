// Opening and closing the settings drawer, with the focus moved into it and back.
import { focusAfterRebuild } from "../dom";
import { state, update } from "../state";

export function openSettings(): void {
  focusAfterRebuild('[data-action="close-settings"]');
  update(() => {
    state.settingsOpen = true;
    state.manageOpen = false;
  });
}

export function closeSettings(): void {
  focusAfterRebuild('[data-action="open-settings"]');
  update(() => (state.settingsOpen = false));
}
