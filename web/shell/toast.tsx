/**
 * Short notices. `toast` can be called from any code; it reaches every mounted `Toasts` host
 * and is dropped when none is mounted (the main view mounts its host only once it is ready).
 */
import { useEffect, useRef, useState } from "react";
import { TOAST_ERROR_MS, TOAST_MS } from "./constants";

export type ToastKind = "ok" | "error";

export interface Notice {
  id: number;
  message: string;
  kind: ToastKind;
}

/** At most this many notices are shown; the oldest gives way. */
export const MAX_TOASTS = 4;

type Host = (notice: Notice) => void;
const hosts = new Set<Host>();
let nextId = 1;

export function toast(message: string, kind: ToastKind = "ok"): void {
  const notice: Notice = { id: nextId++, message, kind };
  for (const host of [...hosts]) host(notice);
}

export function Toasts() {
  const [list, setList] = useState<Notice[]>([]);
  const shown = useRef<Notice[]>([]);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());
  const remove = useRef((id: number) => {
    clearTimeout(timers.current.get(id));
    timers.current.delete(id);
    shown.current = shown.current.filter((n) => n.id !== id);
    setList(shown.current);
  });

  useEffect(() => {
    const pending = timers.current;
    const host: Host = (notice) => {
      while (shown.current.length >= MAX_TOASTS) remove.current(shown.current[0].id);
      const ms = notice.kind === "error" ? TOAST_ERROR_MS : TOAST_MS;
      pending.set(
        notice.id,
        setTimeout(() => remove.current(notice.id), ms),
      );
      shown.current = [...shown.current, notice];
      setList(shown.current);
    };
    hosts.add(host);
    return () => {
      hosts.delete(host);
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
      shown.current = [];
    };
  }, []);

  if (list.length === 0) return null;
  return (
    <div className="toasts" aria-live="polite">
      {list.map((n) => (
        <div
          key={n.id}
          className={`toast ${n.kind}`}
          role={n.kind === "error" ? "alert" : "status"}
          data-toast={n.kind}
          onClick={() => remove.current(n.id)}
        >
          {n.message}
        </div>
      ))}
    </div>
  );
}
