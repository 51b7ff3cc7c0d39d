/** The short tones that mark the start and the end of a recording. */

export type BeepKind = "start" | "stop";

// One output context for the page, made at the first beep.
let context: AudioContext | null = null;

export function playBeep(kind: BeepKind): void {
  try {
    context ??= new AudioContext();
    void context.resume().catch(() => {});
    const t = context.currentTime;
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    oscillator.type = "sine";
    oscillator.frequency.value = kind === "start" ? 880 : 587;
    gain.gain.setValueAtTime(0.0001, t);
    gain.gain.exponentialRampToValueAtTime(0.18, t + 0.015);
    gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.14);
    oscillator.connect(gain).connect(context.destination);
    oscillator.start(t);
    oscillator.stop(t + 0.16);
  } catch {
    // No audio output: the recording works without its tone.
  }
}
