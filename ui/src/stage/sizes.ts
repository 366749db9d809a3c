// Byte sizes and download speeds as players read them: decimal units, GB
// from a billion bytes.

export interface SizeParts {
  key: "size.gigabytes" | "size.megabytes" | "size.kilobytes";
  amount: number;
  /** Fraction digits allowed when the amount is formatted. */
  decimals: 0 | 1;
}

const GB = 1_000_000_000;
const MB = 1_000_000;
const KB = 1_000;

export function sizeParts(bytes: number): SizeParts {
  if (bytes >= GB) return { key: "size.gigabytes", amount: Math.round((bytes / GB) * 10) / 10, decimals: 1 };
  // A small file still reads as "1 MB" rather than a surprising "0 MB".
  return { key: "size.megabytes", amount: Math.max(1, Math.round(bytes / MB)), decimals: 0 };
}

/** Bytes per second: kB below a megabyte, then MB with a decimal while it still says something. */
export function speedParts(bytesPerSecond: number): SizeParts {
  const kilobytes = Math.round(bytesPerSecond / KB);
  if (kilobytes < 1_000) return { key: "size.kilobytes", amount: Math.max(1, kilobytes), decimals: 0 };
  const megabytes = Math.round((bytesPerSecond / MB) * 10) / 10;
  return megabytes < 10
    ? { key: "size.megabytes", amount: megabytes, decimals: 1 }
    : { key: "size.megabytes", amount: Math.round(bytesPerSecond / MB), decimals: 0 };
}
