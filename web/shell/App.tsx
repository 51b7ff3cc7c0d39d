/** The main window. Placeholder until the main window shell is built. */
export function App() {
  return <div className="app" data-view="main" />;
}
