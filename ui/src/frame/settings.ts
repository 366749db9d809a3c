// The settings drawer: account, library, download speed, language, play
// behaviour, switches, game folders, problems and help, in that order.
import { signOut } from "../account-actions";
import { invoke, openUrl, updatesThroughPackage } from "../bridge";
import { copyText } from "../clipboard";
import { allSteamAppIds, footerLink } from "../content";
import { appearing, h } from "../dom";
import { LANGUAGES, knownLanguage } from "../i18n/languages";
import { applyLanguage, automatic, language, t } from "../i18n/texts";
import { checkLauncherUpdate } from "../launcher-update";
import type { InstalledGame, SettingsView } from "../model";
import { rescan } from "../refresh";
import { megabytesPerSecond, speedChoices } from "../speed-choices";
import { state, update } from "../state";
import {
  autoUpdateOn,
  languagePref,
  motionOn,
  onPlayPref,
  setAutoUpdate,
  setLanguagePref,
  setMotion,
  setOnPlayPref,
  setSounds,
  soundsOn,
  type OnPlay,
} from "../storage";
import { icon } from "./icons";
import { closeSettings } from "./settings-open";
import { loadSounds } from "./sounds";
import { installedText } from "./status-line";
import { flashCopied, showToast } from "./toast";

function row(label: string, hint: string | null, control: Node | null, extra?: Node | null): HTMLElement {
  return h(
    "div",
    { class: "settings-row" },
    h("div", { class: "settings-row-text" }, h("span", { class: "settings-label", text: label }), hint && h("span", { class: "settings-hint", text: hint }), extra),
    control && h("div", { class: "settings-control" }, control),
  );
}

function button(action: string, label: string, run: () => void, style = "secondary", key?: string): HTMLElement {
  return h("button", { type: "button", class: `button small ${style}`, "data-action": action, "data-key": key, text: label, on: { click: run } });
}

function toggle(setting: string, label: string, on: boolean, flip: () => void): HTMLElement {
  return h(
    "button",
    {
      type: "button",
      class: "switch",
      role: "switch",
      "aria-checked": on ? "true" : "false",
      "aria-label": label,
      "data-setting": setting,
      on: { click: flip },
    },
    h("span", { class: "switch-thumb", "aria-hidden": "true" }),
  );
}

function section(title: string, hint: string | null, rows: (Node | null | false)[]): HTMLElement {
  return h("section", { class: "settings-section" }, h("h3", { class: "settings-section-title", text: title }), hint && h("p", { class: "settings-hint", text: hint }), rows);
}

/** A command that answers the new settings view; failures are the player's to see. */
async function settingsCommand(command: string, args: object): Promise<SettingsView | null> {
  try {
    const view = await invoke<SettingsView | null>(command, args);
    if (view) update(() => (state.settings = view));
    return view;
  } catch (error) {
    showToast(error);
    return null;
  }
}

async function forget(dir: string): Promise<void> {
  try {
    await invoke("forget_folder", { dir });
  } catch (error) {
    showToast(error);
  }
  await rescan();
}

async function chooseLibrary(): Promise<void> {
  if (await settingsCommand("choose_library_dir", { title: t("picker.library") })) await rescan();
}

async function locate(): Promise<void> {
  try {
    const found = await invoke<InstalledGame | null>("locate_game", { title: t("picker.locate") });
    if (found) await rescan();
  } catch (error) {
    showToast(error);
  }
}

function copyDiagnostics(): void {
  const report = invoke<string>("diagnostics", { steamAppIds: allSteamAppIds(state.content) });
  copyText(report).then(
    () => flashCopied("diagnostics"),
    (error: unknown) => showToast(error),
  );
}

function openLogs(): void {
  invoke("open_log_folder").catch((error: unknown) => showToast(error));
}

function accountRows(): (HTMLElement | null)[] {
  if (!state.account.signedIn) return [];
  const members = footerLink(state.content, "members");
  const name = state.account.username?.trim() || t("settings.signedInHere");
  return [
    row(name, t("settings.signedInHint"), button("sign-out", t("settings.signOut"), () => void signOut())),
    members
      ? row(
          t("settings.account"),
          t("settings.accountHint"),
          button("open-account", t("settings.accountOpen"), () => openUrl(new URL("/account", members).href)),
        )
      : null,
  ];
}

function libraryRow(): HTMLElement {
  const folder = state.settings?.libraryDir ?? null;
  return row(
    t("settings.libraryFolder"),
    t("settings.libraryFolderHint"),
    button("change-library", t("settings.change"), () => void chooseLibrary()),
    h("span", { class: ["settings-value", !folder && "muted"], "data-testid": "library-folder", text: folder ?? t("settings.notChosen") }),
  );
}

function selectControl(setting: string, label: string, options: HTMLOptionElement[], change: (value: string) => void): HTMLElement {
  return h(
    "select",
    {
      class: "select",
      "data-setting": setting,
      "aria-label": label,
      on: { change: (e) => change((e.target as HTMLSelectElement).value) },
    },
    options,
  );
}

function option(value: string, label: string, selected: boolean, lang?: string): HTMLOptionElement {
  return h("option", { value, text: label, selected, lang });
}

function speedRow(): HTMLElement {
  const current = state.settings?.downloadLimit ?? 0;
  const options = speedChoices(current).map((value) =>
    option(
      String(value),
      value === 0 ? t("settings.speedNone") : t("settings.speedValue", { speed: megabytesPerSecond(value, language()) }),
      value === current,
    ),
  );
  const change = (value: string): void => void settingsCommand("set_download_limit", { value: Number(value) });
  return row(t("settings.speed"), t("settings.speedHint"), selectControl("speed", t("settings.speed"), options, change));
}

function languageRow(): HTMLElement {
  const chosen = knownLanguage(languagePref());
  const automaticName = LANGUAGES.find((l) => l.code === automatic())?.name ?? "English";
  const options = [
    option("", t("settings.languageAuto", { language: automaticName }), chosen === null),
    ...LANGUAGES.map((l) => option(l.code, l.name, chosen === l.code, l.code)),
  ];
  const change = (value: string): void => {
    setLanguagePref(value || null);
    update(applyLanguage);
  };
  return row(t("settings.language"), t("settings.languageHint"), selectControl("language", t("settings.language"), options, change));
}

function onPlayRow(): HTMLElement {
  const current = onPlayPref();
  const choices: [OnPlay, string][] = [
    ["keep", "settings.onPlayKeep"],
    ["minimize", "settings.onPlayMinimize"],
    ["close", "settings.onPlayClose"],
  ];
  const options = choices.map(([value, key]) => option(value, t(key), value === current));
  const change = (value: string): void => update(() => setOnPlayPref(value as OnPlay));
  return row(t("settings.onPlay"), t("settings.onPlayHint"), selectControl("on-play", t("settings.onPlay"), options, change));
}

function switchRows(): HTMLElement[] {
  const adult = state.settings?.showAdult ?? false;
  return [
    row(t("settings.adult"), t("settings.adultHint"), toggle("adult", t("settings.adult"), adult, () => void settingsCommand("set_show_adult", { value: !adult }))),
    updatesThroughPackage()
      ? row(t("settings.systemUpdates"), t("settings.systemUpdatesHint"), null)
      : row(
          t("settings.autoUpdate"),
          t("settings.autoUpdateHint"),
          toggle("auto-update", t("settings.autoUpdate"), autoUpdateOn(), () => {
            const on = !autoUpdateOn();
            update(() => setAutoUpdate(on));
            if (on) void checkLauncherUpdate();
          }),
        ),
    row(t("settings.motion"), t("settings.motionHint"), toggle("motion", t("settings.motion"), motionOn(), () => update(() => setMotion(!motionOn())))),
    row(
      t("settings.sounds"),
      t("settings.soundsHint"),
      toggle("sounds", t("settings.sounds"), soundsOn(), () => {
        const on = !soundsOn();
        update(() => setSounds(on));
        if (on) loadSounds();
      }),
    ),
  ];
}

function folderRows(): HTMLElement | null {
  const copies = state.scan.games.filter((copy) => copy.source === "launcher");
  if (copies.length === 0) return null;
  const located = new Set(state.settings?.locatedDirs ?? []);
  return section(
    t("settings.folders"),
    t("settings.foldersHint"),
    copies.map((copy) => {
      const game = state.content.games.find((g) => g.variants.includes(copy.variant));
      return row(
        game?.title ?? copy.variant,
        installedText(copy),
        located.has(copy.dir) ? button("forget-folder", t("settings.removeFromList"), () => void forget(copy.dir), "secondary", `forget:${copy.dir}`) : null,
        h("span", { class: "settings-value folder", text: copy.dir }),
      );
    }),
  );
}

function problemRows(): HTMLElement | null {
  const problems = state.scan.problems;
  if (problems.length === 0) return null;
  return section(
    t("settings.problems"),
    null,
    problems.map((problem) => {
      const missing = problem.kind === "missing";
      return row(
        t(missing ? "settings.problemMissing" : "settings.problemNotAGame"),
        t(missing ? "settings.problemMissingHint" : "settings.problemNotAGameHint"),
        button("remove-problem", t("settings.remove"), () => void forget(problem.dir), "secondary", `problem:${problem.dir}`),
        h("span", { class: "settings-value folder", text: problem.dir }),
      );
    }),
  );
}

function helpRows(): HTMLElement {
  const help = footerLink(state.content, "help");
  return section(t("settings.help"), null, [
    row(
      t("settings.diagnostics"),
      t("settings.diagnosticsHint"),
      button("copy-diagnostics", state.copied === "diagnostics" ? t("settings.copied") : t("settings.copy"), copyDiagnostics),
    ),
    row(t("settings.logs"), t("settings.logsHint"), button("open-logs", t("settings.openFolder"), openLogs)),
    help ? row(t("settings.getHelp"), t("settings.getHelpHint"), button("get-help", t("settings.accountOpen"), () => openUrl(help))) : null,
    h("p", { class: "settings-safety", text: t("settings.safety") }),
  ]);
}

export function renderSettings(): HTMLElement {
  return h(
    "div",
    { class: ["settings-layer", appearing("settings") && "entering"], "data-area": "settings" },
    h("div", { class: "backdrop", "data-sound": "whoosh", on: { click: closeSettings } }),
    h(
      "aside",
      { class: "drawer", "data-testid": "settings", role: "dialog", "aria-modal": "true", "aria-labelledby": "settings-title" },
      h(
        "header",
        { class: "drawer-head" },
        h("h2", { id: "settings-title", text: t("settings.title") }),
        h(
          "button",
          {
            type: "button",
            class: "icon-button",
            "data-action": "close-settings",
            "data-sound": "whoosh",
            "aria-label": t("settings.close"),
            title: t("settings.close"),
            on: { click: closeSettings },
          },
          icon("close"),
        ),
      ),
      h(
        "div",
        { class: "drawer-body", "data-scroll": "settings" },
        accountRows(),
        libraryRow(),
        speedRow(),
        languageRow(),
        onPlayRow(),
        switchRows(),
        row(t("settings.locate"), t("settings.locateHint"), button("locate", t("settings.locateButton"), () => void locate())),
        folderRows(),
        problemRows(),
        helpRows(),
      ),
    ),
  );
}
