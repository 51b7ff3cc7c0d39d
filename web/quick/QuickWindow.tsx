/** The quick-access window. Placeholder until the quick window view is built. */
export function QuickWindow() {
  return <div className="quick" data-view="quick" />;
}
