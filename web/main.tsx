import { createRoot } from "react-dom/client";
import "./styles";
// Theme and language apply before the first render.
import "./shell/themeStore";
import "./i18n/langStore";
import { App } from "./shell/App";
import { QuickWindow } from "./quick/QuickWindow";
import { isQuickWindow } from "./shell/windowKind";

const root = createRoot(document.getElementById("root")!);
root.render(isQuickWindow() ? <QuickWindow /> : <App />);
