/**
 * The frame of the application's dialogs: a modal over the dimmed window with a title and a
 * close button; Escape anywhere and a press outside the dialog close it too. A dialog
 * with `onSubmit` is a form: Enter in a field and its submit button call it.
 */
import { useEffect, useId, useRef, type ReactNode } from "react";
import { useTranslate } from "../i18n/translate";

export function ModalDialog(props: {
  className: string;
  name: string;
  title: string;
  close(): void;
  children: ReactNode;
  onSubmit?: () => void;
}) {
  const t = useTranslate();
  const titleId = useId();
  const box = useRef<HTMLElement | null>(null);
  const closeRef = useRef(props.close);
  closeRef.current = props.close;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const frame = {
    ref: (node: HTMLElement | null) => {
      box.current = node;
    },
    className: `dialog ${props.className}`,
    role: "dialog",
    "aria-modal": true,
    "aria-labelledby": titleId,
    "data-dialog": props.name,
  } as const;
  const content = (
    <>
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
      {props.children}
    </>
  );
  const submit = props.onSubmit;
  return (
    <div
      className="overlay"
      onMouseDown={(event) => {
        if (!box.current?.contains(event.target as Node)) props.close();
      }}
    >
      {submit ? (
        <form
          {...frame}
          onSubmit={(event) => {
            event.preventDefault();
            submit();
          }}
        >
          {content}
        </form>
      ) : (
        <div {...frame}>{content}</div>
      )}
    </div>
  );
}
