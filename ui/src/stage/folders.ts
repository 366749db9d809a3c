// Folders are long; the stage shows where a game lives by its drive and its
// own folder name, and keeps the full path for the tooltip.

export function shortFolder(path: string): string {
  const parts = path.replace(/\\/g, "/").split("/").filter((p) => p !== "");
  const first = parts[0];
  const last = parts[parts.length - 1];
  if (first === undefined || last === undefined) return path;
  return parts.length === 1 ? first : `${first} · ${last}`;
}
