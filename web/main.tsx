import { createRoot } from "react-dom/client";
import "./styles";
// Theme, language and editor appearance apply before the first render.
import "./shell/themeStore";
import "./i18n/langStore";
import "./editor/settings";
import { App } from "./shell/App";
import { QuickWindow } from "./quick/QuickWindow";
import { installPageGuards } from "./shell/pageGuards";
import { isQuickWindow } from "./shell/windowKind";

installPageGuards();
const root = createRoot(document.getElementById("root")!);
root.render(isQuickWindow() ? <QuickWindow /> : <App />);
