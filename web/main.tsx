import { createRoot } from "react-dom/client";
import "./styles";
// Theme, language and editor appearance apply before the first render.
import "./shell/themeStore";
import "./i18n/langStore";
import "./editor/settings";
import { installPageGuards } from "./shell/pageGuards";
import { isQuickWindow } from "./shell/windowKind";

installPageGuards();
const root = createRoot(document.getElementById("root")!);
// Each window's page loads the code of its own view: the hidden quick window would otherwise
// build the whole main view's code in the web process both pages share.
if (isQuickWindow()) {
  void import("./quick/QuickWindow").then(({ QuickWindow }) => root.render(<QuickWindow />));
} else {
  void import("./shell/App").then(({ App }) => root.render(<App />));
}
