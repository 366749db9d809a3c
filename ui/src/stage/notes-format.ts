// Release notes arrive as light markdown typed by the studio; the page shows
// paragraphs and bullet lists and drops the emphasis marks.

export type NoteBlock = { kind: "paragraph"; text: string } | { kind: "list"; items: string[] };

const BULLET = /^[-*•]\s+/;

export function formatNotes(source: string): NoteBlock[] {
  const blocks: NoteBlock[] = [];
  let list: string[] | null = null;
  for (const rawLine of source.split(/\r?\n/)) {
    const line = rawLine.trim().replace(/\*\*|__/g, "");
    if (line === "") {
      list = null;
      continue;
    }
    if (BULLET.test(line)) {
      if (!list) {
        list = [];
        blocks.push({ kind: "list", items: list });
      }
      list.push(line.replace(BULLET, ""));
      continue;
    }
    list = null;
    const paragraph = line.replace(/^#+\s*/, "");
    if (paragraph !== "") blocks.push({ kind: "paragraph", text: paragraph });
  }
  return blocks;
}
