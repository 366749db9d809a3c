// Turns the stage's texts-as-data into words in the page language.
import { displayText } from "../errors";
import { formatNumber, t, tn } from "../i18n/texts";
import { sizeParts, speedParts } from "./sizes";
import { isBytes, isText, type Raw, type Text, type Value } from "./text";

export function sizeText(bytes: number): string {
  const parts = sizeParts(bytes);
  return t(parts.key, { size: formatNumber(parts.amount, { maximumFractionDigits: parts.decimals }) });
}

/** A download speed; its decimal is always shown, so the width holds still while it changes. */
export function speedText(bytesPerSecond: number): string {
  const parts = speedParts(bytesPerSecond);
  const digits = { minimumFractionDigits: parts.decimals, maximumFractionDigits: parts.decimals };
  return t("job.speed", { speed: t(parts.key, { size: formatNumber(parts.amount, digits) }) });
}

function valueText(value: Value): string {
  if (typeof value === "string") return value;
  if (typeof value === "number") return String(value);
  if (isBytes(value)) return sizeText(value.bytes);
  return resolve(value);
}

function values(text: Text, skip?: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(text.values ?? {})) if (name !== skip) out[name] = valueText(value);
  return out;
}

export function resolve(value: Text | Raw): string {
  if (!isText(value)) return displayText(value.raw);
  if (value.count !== undefined) return tn(value.key, value.count, values(value));
  return t(value.key, values(value));
}

/**
 * The text split around one placeholder, so the render can emphasise its
 * value ("Version <strong>0.0.6.1d</strong>") in any word order.
 */
export function resolveAround(value: Text, placeholder: string): [string, string, string] {
  const marker = "\u0000";
  const whole = t(value.key, { ...values(value, placeholder), [placeholder]: marker });
  const at = whole.indexOf(marker);
  const shown = valueText(value.values?.[placeholder] ?? "");
  if (at < 0) return [whole, "", ""];
  return [whole.slice(0, at), shown, whole.slice(at + marker.length)];
}
