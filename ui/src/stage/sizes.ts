// Byte sizes as players read them: decimal units, GB from a billion bytes.

export interface SizeParts {
  key: "size.gigabytes" | "size.megabytes";
  amount: number;
  /** Fraction digits allowed when the amount is formatted. */
  decimals: 0 | 1;
}

const GB = 1_000_000_000;
const MB = 1_000_000;

export function sizeParts(bytes: number): SizeParts {
  if (bytes >= GB) return { key: "size.gigabytes", amount: Math.round((bytes / GB) * 10) / 10, decimals: 1 };
  // A small file still reads as "1 MB" rather than a surprising "0 MB".
  return { key: "size.megabytes", amount: Math.max(1, Math.round(bytes / MB)), decimals: 0 };
}
