import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import { QuickWindow } from "./quick/QuickWindow";
import { isQuickWindow } from "./shell/windowKind";

const root = createRoot(document.getElementById("root")!);
root.render(isQuickWindow() ? <QuickWindow /> : <App />);
