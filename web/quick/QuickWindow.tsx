/**
 * The quick-access window's view: find a block or prompt by a few words, fill in its variables,
 * copy the result and hide (the host then pastes it when automatic pasting is on). It reads the
 * saved documents at start, once the main window has shown its own, and at every show, and
 * never writes them.
 */
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { bridge, listen } from "../bridge/bridge";
import { listVars } from "../editor/vars";
import { useTranslate } from "../i18n/translate";
import {
  loadQuickItems,
  quickItems,
  quickResultText,
  quickSnippet,
  rankQuickItems,
  type QuickItem,
} from "./items";
import { mainShown } from "./mainShown";
import { loadQuickSettings } from "./settings";
import "./quick.css";

/** A show this long after the last activity starts over with an empty search. */
export const quickIdleResetMs = 600_000;
const FOCUS_DELAY_MS = 30;

interface QuickForm {
  item: QuickItem;
  names: string[];
  values: Record<string, string>;
}

/** What the view needs of its surroundings; the page's own by default. */
export interface QuickDeps {
  load(): Promise<unknown>;
  /** Resolves when the page may make its first read (the main window has shown its own). */
  mainShown(): Promise<void>;
  writeClipboard(text: string): Promise<void>;
  hide(paste: boolean): void;
  openMain(): void;
  /** Subscribes to the host's quick-show; resolves the remover. */
  onShow(handler: () => void): Promise<() => void>;
  autopaste(): boolean;
  now(): number;
}

export const pageQuickDeps: QuickDeps = {
  load: () => loadQuickItems(),
  mainShown: () => mainShown(),
  writeClipboard: (text) => navigator.clipboard.writeText(text),
  hide: (paste) => void bridge.quickHide(paste),
  openMain: () => void bridge.quickOpenMain(),
  onShow: (handler) => listen("quick-show", handler),
  autopaste: () => loadQuickSettings().autopaste,
  now: () => Date.now(),
};

export function QuickWindow({ deps = pageQuickDeps }: { deps?: QuickDeps }) {
  const t = useTranslate();
  const [items, setItems] = useState<QuickItem[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [query, setQuery] = useState("");
  const [selection, setSelection] = useState(0);
  const [form, setForm] = useState<QuickForm | null>(null);
  const [message, setMessage] = useState("");
  const lastActivity = useRef(deps.now());
  const lastField = useRef<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);

  const touch = useCallback(() => {
    lastActivity.current = deps.now();
  }, [deps]);

  const resetView = useCallback(() => {
    setQuery("");
    setSelection(0);
    setForm(null);
    setMessage("");
    lastField.current = null;
  }, []);

  const focusSearch = useCallback(() => search.current?.focus(), []);

  const reload = useCallback(
    async (first: boolean) => {
      const payload = await deps.load().catch(() => null);
      setItems(quickItems(payload));
      setLoaded(true);
      if (first || deps.now() - lastActivity.current > quickIdleResetMs) resetView();
      touch();
      setTimeout(() => {
        const name = lastField.current;
        const field = [
          ...(root.current?.querySelectorAll<HTMLInputElement>("[data-quick-var]") ?? []),
        ].find((input) => name !== null && input.dataset.quickVar === name);
        if (field) field.focus();
        else focusSearch();
      }, FOCUS_DELAY_MS);
    },
    [deps, resetView, touch, focusSearch],
  );

  useEffect(() => {
    document.documentElement.classList.add("is-quick");
    let stop: (() => void) | null = null;
    let gone = false;
    let shownOnce = false;
    // A show before then has read the documents already, and must not be reset by this read.
    void deps.mainShown().then(() => {
      if (!gone && !shownOnce) void reload(true);
    });
    const onShow = () => {
      shownOnce = true;
      void reload(false);
    };
    window.addEventListener("kv:quick-show", onShow);
    deps.onShow(onShow).then(
      (remove) => (gone ? remove() : (stop = remove)),
      () => {
        // Without the host's event the view still works; shows are just not noticed.
      },
    );
    return () => {
      gone = true;
      window.removeEventListener("kv:quick-show", onShow);
      stop?.();
    };
  }, [deps, reload]);

  const ranked = useMemo(() => rankQuickItems(items, query), [items, query]);
  useEffect(() => {
    setSelection((current) => Math.min(current, Math.max(0, ranked.length - 1)));
  }, [ranked.length]);
  const shown = useShownRows(list, ranked.length);
  useLayoutEffect(() => {
    const box = list.current;
    if (!box) return;
    if (box.clientHeight === 0) {
      // Not laid out (no layout engine): the rendered row, if any, is asked to come into view.
      box
        .querySelector<HTMLElement>(`[data-quick="row"][data-index="${selection}"]`)
        ?.scrollIntoView?.({ block: "nearest" });
      return;
    }
    // Computed, since the row may not be rendered yet; the least movement that shows it. The
    // box's height in fractions of a pixel (clientHeight is rounded), scrolled to whole pixels.
    const top = shown.offset + selection * shown.rowHeight;
    const bottom = top + shown.rowHeight;
    const height = box.getBoundingClientRect().height || box.clientHeight;
    if (top < box.scrollTop) box.scrollTop = Math.floor(top);
    else if (bottom > box.scrollTop + height) box.scrollTop = Math.ceil(bottom - height);
  }, [selection, ranked, shown.offset, shown.rowHeight]);

  const finish = async (item: QuickItem, values: Record<string, string>) => {
    try {
      await deps.writeClipboard(quickResultText(item, values));
    } catch {
      setMessage(t("quick.failed"));
      return;
    }
    resetView();
    setMessage(t("quick.copied"));
    deps.hide(true);
  };

  const choose = (item: QuickItem) => {
    const names = listVars(item.content);
    if (names.length === 0) {
      void finish(item, {});
      return;
    }
    const values = Object.fromEntries(
      names.map((name) => [name, Object.hasOwn(item.vars, name) ? item.vars[name] : ""]),
    );
    setForm({ item, names, values });
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    touch();
    if (event.key === "Escape") {
      event.preventDefault();
      if (form) {
        setForm(null);
        setTimeout(focusSearch, 0);
      } else {
        resetView();
        deps.hide(false);
      }
    } else if (form) {
      return;
    } else if (event.key === "ArrowDown") {
      event.preventDefault();
      setSelection((current) => Math.max(0, Math.min(current + 1, ranked.length - 1)));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setSelection((current) => Math.max(current - 1, 0));
    } else if (event.key === "Enter" && ranked[selection]) {
      event.preventDefault();
      choose(ranked[selection]);
    }
  };

  const hint = message || t(form ? "quick.hintForm" : "quick.hintList");
  return (
    <div
      ref={root}
      className="quick"
      data-view="quick"
      data-quick="root"
      onKeyDown={onKeyDown}
      onMouseMove={touch}
      onInput={touch}
    >
      {form ? (
        <VariableForm
          form={form}
          t={t}
          autopaste={deps.autopaste()}
          setValue={(name, value) =>
            setForm({ ...form, values: { ...form.values, [name]: value } })
          }
          focused={(name) => (lastField.current = name)}
          finish={() => void finish(form.item, form.values)}
        />
      ) : (
        <>
          <input
            ref={search}
            className="quick-search"
            placeholder={t("quick.search")}
            aria-label={t("quick.search")}
            spellCheck={false}
            autoComplete="off"
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
              setSelection(0);
              setMessage("");
            }}
          />
          <div ref={list} className="quick-list" role="listbox" onScroll={shown.measure}>
            <div style={{ height: shown.first * shown.rowHeight }} aria-hidden="true" />
            {ranked.slice(shown.first, shown.end).map((item, at) => {
              const index = shown.first + at;
              return (
                <div
                  key={item.kind + item.id}
                  className={"quick-row" + (index === selection ? " on" : "")}
                  role="option"
                  aria-selected={index === selection}
                  aria-posinset={index + 1}
                  aria-setsize={ranked.length}
                  data-quick="row"
                  data-index={index}
                  onMouseMove={() => index !== selection && setSelection(index)}
                  onClick={() => choose(item)}
                >
                  <span className={`quick-kind ${item.kind}`}>
                    {t(item.kind === "block" ? "quick.block" : "quick.prompt")}
                  </span>
                  <span className="quick-title">{item.title}</span>
                  <span className="quick-snippet">{quickSnippet(item.content)}</span>
                </div>
              );
            })}
            <div
              style={{ height: Math.max(0, ranked.length - shown.end) * shown.rowHeight }}
              aria-hidden="true"
            />
            {loaded && ranked.length === 0 && (
              <div className="quick-empty" data-quick="empty">
                {t(items.length > 0 ? "quick.empty" : "quick.none")}
              </div>
            )}
          </div>
        </>
      )}
      <div className="quick-foot">
        <span data-quick="hint">{hint}</span>
        <button type="button" onClick={() => deps.openMain()}>
          {t("quick.openApp")}
        </button>
      </div>
    </div>
  );
}

/** Rows rendered beyond the visible ones on each side, so that scrolling shows rows at once. */
const EXTRA_ROWS = 12;
/** Until the list has been laid out: the window's height and a row's. */
const UNMEASURED_VIEW_PX = 460;
const UNMEASURED_ROW_PX = 34;

/**
 * The rows of the list that are rendered: those in view and a few around them; spacers stand
 * for the others. A library of thousands of items would otherwise be thousands of rows
 * built, laid out and kept in the page at every load, in a window that is mostly hidden.
 * Rows are one line each, so all have the same height.
 */
function useShownRows(list: React.RefObject<HTMLDivElement | null>, count: number) {
  const [view, setView] = useState({ top: 0, height: UNMEASURED_VIEW_PX });
  const [rowHeight, setRowHeight] = useState(UNMEASURED_ROW_PX);
  // The list's top padding: where the first row starts inside the scrolled box.
  const [offset, setOffset] = useState(0);
  const measure = useCallback(() => {
    const box = list.current;
    if (!box) return;
    const viewHeight = box.clientHeight || UNMEASURED_VIEW_PX;
    setView((current) =>
      current.top === box.scrollTop && current.height === viewHeight
        ? current
        : { top: box.scrollTop, height: viewHeight },
    );
    // The distance between the first and the last row rendered, in fractions of a pixel.
    const rows = box.querySelectorAll<HTMLElement>('[data-quick="row"]');
    const top = (at: number) => rows[at].getBoundingClientRect().top;
    const height = rows.length > 1 ? (top(rows.length - 1) - top(0)) / (rows.length - 1) : 0;
    if (height > 0) {
      setRowHeight(height);
      setOffset(parseFloat(getComputedStyle(box).paddingTop) || 0);
    }
  }, [list]);
  useLayoutEffect(measure, [measure, count]);
  useEffect(() => {
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [measure]);
  const inView = Math.ceil(view.height / rowHeight);
  // A list that got shorter than the scrolled distance shows its end until the box scrolls back.
  const first = Math.max(
    0,
    Math.min(Math.floor((view.top - offset) / rowHeight), count - inView) - EXTRA_ROWS,
  );
  const end = Math.min(count, first + inView + 2 * EXTRA_ROWS);
  return { first, end, rowHeight, offset, measure };
}

function VariableForm(props: {
  form: QuickForm;
  t: (key: string) => string;
  autopaste: boolean;
  setValue(name: string, value: string): void;
  focused(name: string): void;
  finish(): void;
}) {
  const { form, t } = props;
  const box = useRef<HTMLDivElement>(null);
  const fields = () => [
    ...(box.current?.querySelectorAll<HTMLInputElement>("[data-quick-var]") ?? []),
  ];
  useEffect(() => {
    fields()[0]?.focus();
    // Only when the form opens for an item.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [form.item]);
  return (
    <div ref={box} className="quick-form" data-quick="form">
      <div className="quick-form-title">{form.item.title}</div>
      <div className="quick-form-sub">{t("quick.vars")}</div>
      {form.names.map((name, index) => (
        <label key={name} className="quick-field">
          {name}
          <input
            data-quick-var={name}
            value={form.values[name] ?? ""}
            spellCheck={false}
            onFocus={() => props.focused(name)}
            onChange={(event) => props.setValue(name, event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== "Enter") return;
              event.preventDefault();
              const next = fields()[index + 1];
              if (next) next.focus();
              else props.finish();
            }}
          />
        </label>
      ))}
      <pre className="quick-preview" data-quick="preview">
        {quickResultText(form.item, form.values)}
      </pre>
      <div className="quick-actions">
        <button type="button" className="primary" data-quick="finish" onClick={props.finish}>
          {t(props.autopaste ? "quick.copyPaste" : "quick.copy")}
        </button>
      </div>
    </div>
  );
}
