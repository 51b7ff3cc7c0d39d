/** Closing a menu: a press outside it, Escape, and the window events the menu names. */
import { useEffect } from "react";

export function useDismiss(
  open: boolean,
  inside: (target: Node) => boolean,
  close: () => void,
  windowEvents: readonly ("resize" | "blur")[] = [],
): void {
  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (!inside(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    for (const name of windowEvents) window.addEventListener(name, close);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
      for (const name of windowEvents) window.removeEventListener(name, close);
    };
    // `inside` reads the menu's elements at the moment of the press, so it need not renew this.
  }, [open, close]);
}
