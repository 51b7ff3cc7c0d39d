// The page script the keystroke benchmarks install: for each key, the time from its keydown
// to the frame after the key's work is drawn, collected in window.__samples. A message posted
// from the key's animation-frame callback runs once that frame has been handed to the
// compositor.
export const FRAME_PROBE = `
  window.__samples = [];
  document.addEventListener('keydown', () => {
    const start = performance.now();
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__samples.push(performance.now() - start);
      channel.port2.postMessage(null);
    });
  }, true);`;
