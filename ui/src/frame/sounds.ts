// Four quiet interface sounds, loaded once when the player turns them on.
import { soundsOn } from "../storage";

export type SoundName = "click" | "select" | "play" | "whoosh";

const GAINS: Record<SoundName, number> = { click: 0.7, select: 0.7, play: 0.8, whoosh: 0.7 };
const NAMES = Object.keys(GAINS) as SoundName[];

let output: AudioContext | null = null;
const buffers = new Map<SoundName, AudioBuffer>();
let loading = false;

async function loadOne(context: AudioContext, name: SoundName): Promise<void> {
  try {
    const response = await fetch(`/brand/sounds/${name}.ogg`);
    if (!response.ok) return;
    buffers.set(name, await context.decodeAudioData(await response.arrayBuffer()));
  } catch {
    // A sound that cannot load stays silent; nothing else depends on it.
  }
}

/** Loads the sounds the first time they are wanted. */
export function loadSounds(): void {
  if (loading || typeof AudioContext === "undefined") return;
  loading = true;
  try {
    output = new AudioContext();
  } catch {
    // No audio output on this machine: the page stays silent.
    return;
  }
  for (const name of NAMES) void loadOne(output, name);
}

export function playSound(name: SoundName): void {
  if (!soundsOn() || !output) return;
  const buffer = buffers.get(name);
  if (!buffer) return;
  const source = output.createBufferSource();
  const gain = output.createGain();
  gain.gain.value = GAINS[name];
  source.buffer = buffer;
  source.connect(gain).connect(output.destination);
  source.start();
}

/** Browsers start audio suspended until the player does something. */
export function resumeAudio(): void {
  if (output?.state === "suspended") void output.resume().catch(() => undefined);
}

/** Which sound a click on this element makes, if any. */
export function soundFor(target: Element): SoundName | null {
  const control = target.closest<HTMLElement>("button, a, [role=switch], [data-sound], select, input");
  if (!control) return null;
  if (control.matches(":disabled, [aria-disabled=true]")) return null;
  const marked = control.closest<HTMLElement>("[data-sound]")?.dataset.sound;
  if (marked) return marked === "none" ? null : (marked as SoundName);
  if (control.matches("select, input")) return null;
  if (control.dataset.action === "play") return "play";
  if (control.matches("[data-game], [data-tile]")) return "select";
  return "click";
}

/** The one document-wide handler, installed once at start-up. */
export function installSoundHandler(): void {
  if (soundsOn()) loadSounds();
  document.addEventListener("pointerdown", resumeAudio, true);
  document.addEventListener("keydown", resumeAudio, true);
  document.addEventListener(
    "click",
    (event) => {
      const sound = event.target instanceof Element ? soundFor(event.target) : null;
      if (sound) playSound(sound);
    },
    true,
  );
}
