// Builds elements from plain descriptions and rebuilds the app root while
// keeping the player's place: the focused control and every scroll position.

type Handler = (event: Event) => void;
type Child = Node | string | null | undefined | false | Child[];

export interface Props {
  class?: string | (string | false | null | undefined)[];
  text?: string;
  on?: Partial<Record<keyof HTMLElementEventMap, Handler>>;
  style?: Record<string, string>;
  [attribute: string]: unknown;
}

export function h<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  props?: Props | null,
  ...children: Child[]
): HTMLElementTagNameMap[K];
export function h(tag: string, props?: Props | null, ...children: Child[]): HTMLElement;
export function h(tag: string, props?: Props | null, ...children: Child[]): HTMLElement {
  const el = document.createElement(tag);
  if (props) applyProps(el, props);
  append(el, children);
  return el;
}

const SVG_NS = "http://www.w3.org/2000/svg";

/** An SVG element; attributes are set as given. */
export function svg(tag: string, attributes: Record<string, string> = {}, ...children: SVGElement[]): SVGElement {
  const el = document.createElementNS(SVG_NS, tag);
  for (const [name, value] of Object.entries(attributes)) el.setAttribute(name, value);
  for (const child of children) el.appendChild(child);
  return el;
}

function applyProps(el: HTMLElement, props: Props): void {
  for (const [name, value] of Object.entries(props)) {
    if (value === undefined || value === null || value === false) continue;
    if (name === "class") {
      const names = Array.isArray(value) ? value.filter(Boolean).join(" ") : String(value);
      if (names) el.className = names;
    } else if (name === "text") {
      el.textContent = String(value);
    } else if (name === "on") {
      for (const [type, handler] of Object.entries(value as Record<string, Handler>)) {
        el.addEventListener(type, handler);
      }
    } else if (name === "style") {
      // Through the CSS object model only: the release page's policy forbids style attributes.
      for (const [prop, v] of Object.entries(value as Record<string, string>)) el.style.setProperty(prop, v);
    } else if (name === "value" && "value" in el) {
      (el as HTMLInputElement).value = String(value);
    } else if (name === "checked" && el instanceof HTMLInputElement) {
      el.checked = Boolean(value);
    } else if (name === "selected" && el instanceof HTMLOptionElement) {
      el.selected = Boolean(value);
    } else if (value === true) {
      el.setAttribute(name, "");
    } else {
      el.setAttribute(name, String(value));
    }
  }
}

function append(el: Node, children: Child[]): void {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    if (Array.isArray(child)) append(el, child);
    else el.appendChild(typeof child === "string" ? document.createTextNode(child) : child);
  }
}

/** What identifies a control across rebuilds. */
function keyOf(el: Element): string | null {
  if (el.id) return `#${el.id}`;
  for (const name of ["data-key", "data-action", "data-game", "data-tile", "data-setting"]) {
    const value = el.getAttribute(name);
    if (value !== null) {
      const area = el.closest("[data-area]")?.getAttribute("data-area") ?? "";
      return `${area}[${name}="${value}"]`;
    }
  }
  return null;
}

function findByKey(root: Element, key: string): HTMLElement | null {
  if (key.startsWith("#")) return root.querySelector<HTMLElement>(`#${CSS.escape(key.slice(1))}`);
  const match = /^(.*)\[([a-z-]+)="(.*)"\]$/.exec(key);
  if (!match) return null;
  const [, area, name, value] = match;
  const selector = `[${name}="${CSS.escape(value ?? "")}"]`;
  const scope = area ? root.querySelector(`[data-area="${CSS.escape(area)}"]`) : root;
  return scope?.querySelector<HTMLElement>(selector) ?? null;
}

/** Scrolled containers are marked with data-scroll="name". */
function saveScroll(root: Element): Map<string, [number, number]> {
  const saved = new Map<string, [number, number]>();
  for (const el of root.querySelectorAll<HTMLElement>("[data-scroll]")) {
    saved.set(el.dataset.scroll ?? "", [el.scrollTop, el.scrollLeft]);
  }
  return saved;
}

function restoreScroll(root: Element, saved: Map<string, [number, number]>): void {
  for (const el of root.querySelectorAll<HTMLElement>("[data-scroll]")) {
    const position = saved.get(el.dataset.scroll ?? "");
    if (position) {
      el.scrollTop = position[0];
      el.scrollLeft = position[1];
    }
  }
}

let requestedFocus: string | null = null;

// Parts that were in the previous tree; an entry animation plays only for a
// part that was not, since every rebuild makes new elements.
let shownBefore = new Set<string>();
let shownNow = new Set<string>();

/** True when the part with this key was not in the previous tree. */
export function appearing(key: string): boolean {
  shownNow.add(key);
  return !shownBefore.has(key);
}

/** After the next rebuild, focus moves to the element matching this selector (a dialog that opened or closed). */
export function focusAfterRebuild(selector: string): void {
  requestedFocus = selector;
}

/** Replaces the children of root with the new tree; focus and scroll stay where they were. */
export function rebuild(root: HTMLElement, children: Node[]): void {
  const active = document.activeElement;
  const focusKey = active && root.contains(active) ? keyOf(active) : null;
  const scroll = saveScroll(root);
  root.replaceChildren(...children);
  shownBefore = shownNow;
  shownNow = new Set();
  restoreScroll(root, scroll);
  const requested = requestedFocus ? root.querySelector<HTMLElement>(requestedFocus) : null;
  requestedFocus = null;
  const target = requested ?? (focusKey ? findByKey(root, focusKey) : null);
  if (target && !target.closest("[inert]")) target.focus({ preventScroll: true });
}
