// A failed game action reads as a short sentence about what the player can
// do; the exact error stays available in the details panel.
import type { Raw, Text } from "./text";

const JOB_TEXTS: Record<string, string> = {
  "error.install.offline": "job.errorNetwork",
  "error.update.download": "job.errorNetwork",
  "error.update.disk": "job.errorDisk",
  "error.update.changed": "job.errorChanged",
  "error.update.manifest": "job.errorManifest",
  "error.update.restored": "job.errorRestored",
};

/**
 * The text shown in place of the note. `known` tells whether the page has a
 * text for an error key; such errors show their own words (`Raw` carries the
 * raw error for the page's error display).
 */
export function failureText(raw: string, known: (key: string) => boolean): Text | Raw {
  const key = raw.split("|", 1)[0] ?? "";
  const jobKey = JOB_TEXTS[key];
  if (jobKey) return { key: jobKey };
  if (/^error\.[A-Za-z.]+$/.test(key) && known(key)) return { raw };
  return { key: "job.errorGeneric" };
}
