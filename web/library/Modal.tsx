/**
 * The frame of the library's dialogs: the backdrop, the dialog box with its heading and close
 * button, Escape anywhere and a press on the backdrop closing it. Shown above the whole window.
 */
import { useEffect, useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useTranslate } from "../i18n/translate";

export function Modal(props: {
  title: string;
  className: string;
  dialog: string;
  close(): void;
  children: ReactNode;
  /** A form dialog submits through its own buttons; the frame then renders a form. */
  onSubmit?: () => void;
}) {
  const t = useTranslate();
  const titleId = useId();
  const box = useRef<HTMLElement | null>(null);
  const close = useRef(props.close);
  close.current = props.close;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  const head = (
    <div className="dialog-head">
      <h3 id={titleId}>{props.title}</h3>
      <button
        type="button"
        className="icon"
        aria-label={t("common.close")}
        title={t("common.close")}
        onClick={props.close}
      >
        ×
      </button>
    </div>
  );
  const common = {
    className: `dialog ${props.className}`,
    role: "dialog",
    "aria-modal": true,
    "aria-labelledby": titleId,
    "data-dialog": props.dialog,
  } as const;
  return createPortal(
    <div
      className="overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) props.close();
      }}
    >
      {props.onSubmit ? (
        <form
          {...common}
          ref={(node) => {
            box.current = node;
          }}
          onSubmit={(event) => {
            event.preventDefault();
            props.onSubmit?.();
          }}
        >
          {head}
          {props.children}
        </form>
      ) : (
        <div
          {...common}
          ref={(node) => {
            box.current = node;
          }}
        >
          {head}
          {props.children}
        </div>
      )}
    </div>,
    document.body,
  );
}
