// Texts as data: the stage decides which key to show with which values, and
// the render resolves them in the page language. Keeping them as data lets
// the stage choice be checked without a DOM or text tables.

/** A byte count, shown as a size ("1.2 GB") in the page language. */
export interface Bytes {
  bytes: number;
}

export type Value = string | number | Bytes | Text;

export interface Text {
  key: string;
  values?: Record<string, Value>;
  /** Picks the plural form of the key. */
  count?: number;
}

/** A display text already decided elsewhere (an error's own words). */
export interface Raw {
  raw: string;
}

export function text(key: string, values?: Record<string, Value>): Text {
  return values ? { key, values } : { key };
}

export function isText(value: unknown): value is Text {
  return typeof value === "object" && value !== null && "key" in value;
}

export function isBytes(value: unknown): value is Bytes {
  return typeof value === "object" && value !== null && "bytes" in value;
}
