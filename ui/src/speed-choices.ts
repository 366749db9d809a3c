// The download-limit choices of the settings. Pure.

export const SPEED_STEPS: readonly number[] = [0, 500_000, 1_000_000, 2_000_000, 5_000_000, 10_000_000, 20_000_000, 50_000_000];

/** The fixed steps plus the current limit when it is none of them, ascending. */
export function speedChoices(current: number): number[] {
  const all = SPEED_STEPS.includes(current) ? [...SPEED_STEPS] : [...SPEED_STEPS, current];
  return all.sort((a, b) => a - b);
}

/** Megabytes per second with at most one decimal, in the given language. */
export function megabytesPerSecond(bytesPerSecond: number, locale: string): string {
  return new Intl.NumberFormat(locale, { maximumFractionDigits: 1 }).format(bytesPerSecond / 1_000_000);
}
