/** True in the quick-access window, whose page is loaded with the fragment "#quick". */
export function isQuickWindow(): boolean {
  return window.location.hash === "#quick";
}
