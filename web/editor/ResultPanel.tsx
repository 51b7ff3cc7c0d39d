import { memo, useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { Icon } from "../styles/Icon";
import { formatCount, railTokenFigure } from "./countFormat";
import type { Translate } from "./texts";
import { estimateTokens, fillVars, listVars, openVars } from "./vars";

export interface ResultPanelProps {
  tab: { id: string; content: string; vars: Readonly<Record<string, string>> };
  /** The resolved interface language, for the figures. */
  lang: string;
  t: Translate;
  /** Open form or the collapsed rail. */
  open: boolean;
  /** Image recognitions still running. */
  busy: number;
  copied: boolean;
  onSetVar(tabId: string, name: string, value: string): void;
  onCopy(): void;
  onExport(): void;
  /** The rail's variables button: opens the panel. */
  onOpen(): void;
}

const valueOf = (vars: Readonly<Record<string, string>>, name: string) => {
  const value = Object.hasOwn(vars, name) ? vars[name] : undefined;
  return typeof value === "string" ? value : "";
};

/** The variables of the active tab with their fields, the result and its figures. */
export function ResultPanel(props: ResultPanelProps) {
  const { tab, lang, t, busy, copied } = props;
  // The fields redraw only when the names or the values change, not on every keystroke.
  const setVarRef = useRef(props.onSetVar);
  setVarRef.current = props.onSetVar;
  const setVar = useCallback(
    (tabId: string, name: string, value: string) => setVarRef.current(tabId, name, value),
    [],
  );
  // A keystroke paints first; the scans of the text and the redrawn result follow it, for a
  // very long text only once typing pauses.
  const shown = useSettled(tab.id, tab.content, tab.vars);
  const content = useDeferredValue(shown.content);
  const vars = useDeferredValue(shown.vars);
  const names = useMemo(() => listVars(content), [content]);
  const result = useMemo(() => fillVars(content, vars), [content, vars]);
  const openCount = useMemo(() => openVars(names, vars).length, [names, vars]);
  const preview = useMemo(() => previewText(result), [result]);
  const tokens = estimateTokens(result);
  const stats = t("panel.stats", {
    tokens: formatCount(tokens, lang),
    chars: formatCount(result.length, lang),
  });

  if (!props.open) {
    const varsHint =
      names.length > 0
        ? t("panel.railVars", { n: names.length, open: openCount })
        : t("panel.railNoVars");
    return (
      <aside className="panel">
        <div className="panel-rail">
          <button type="button" className="rail-vars" title={varsHint} onClick={props.onOpen}>
            <span>{"{ }"}</span>
            {names.length > 0 &&
              (openCount > 0 ? (
                <span className="badge-open">{openCount}</span>
              ) : (
                <span className="badge-done">✓</span>
              ))}
          </button>
          {busy > 0 && (
            <div className="rail-ocr" title={t("panel.ocrBusyShort", { n: busy })}>
              OCR…
            </div>
          )}
          <div className="rail-tokens" title={stats}>
            <span className="rail-figure">{railTokenFigure(tokens, lang)}</span>
            <span className="rail-unit">{t("panel.tokens")}</span>
          </div>
          <button
            type="button"
            className="icon rail-copy"
            title={t("panel.copyShort")}
            aria-label={t("panel.copyShort")}
            onClick={props.onCopy}
          >
            {copied ? "✓" : <CopyIcon />}
          </button>
          <button
            type="button"
            className="icon rail-export"
            title={t("panel.exportResult")}
            aria-label={t("panel.exportResult")}
            onClick={props.onExport}
          >
            <ExportIcon />
          </button>
        </div>
      </aside>
    );
  }

  const [noVarsBefore, noVarsAfter = ""] = t("panel.noVars").split("{code}");
  return (
    <aside className="panel">
      <div className="panel-scroll">
        <h3 className="panel-title">{t("panel.variables")}</h3>
        {names.length === 0 ? (
          <p className="muted panel-novars">
            {noVarsBefore}
            <code>{"{{name}}"}</code>
            {noVarsAfter}
          </p>
        ) : (
          <VarFields tabId={tab.id} names={names} values={tab.vars} onSetVar={setVar} />
        )}
        <h3 className="panel-title">{t("panel.result")}</h3>
        <pre className="preview">{preview}</pre>
      </div>
      <div className="panel-footer">
        {busy > 0 && <div className="warn panel-ocr">{t("panel.ocrBusy", { n: busy })}</div>}
        <div className="stats muted">
          {stats}
          {openCount > 0 && <span className="warn">{t("panel.openCount", { n: openCount })}</span>}
        </div>
        <div className="panel-actions">
          <button type="button" className="primary" onClick={props.onCopy}>
            {copied ? t("common.copied") : t("common.copy")}
          </button>
          <button type="button" title={t("panel.exportHint")} onClick={props.onExport}>
            {t("panel.exportResult")}
          </button>
        </div>
      </div>
    </aside>
  );
}

const VarFields = memo(function VarFields(props: {
  tabId: string;
  names: readonly string[];
  values: Readonly<Record<string, string>>;
  onSetVar(tabId: string, name: string, value: string): void;
}) {
  const { tabId, names, values, onSetVar } = props;
  return names.map((name) => (
    <label key={name} className="var">
      <span className="var-name">{name}</span>
      <textarea
        rows={2}
        value={valueOf(values, name)}
        onChange={(event) => onSetVar(tabId, name, event.target.value)}
      />
    </label>
  ));
});

/**
 * The preview shows at most this many code units of the result: laying out a text of
 * megabytes in the narrow wrapping box takes the page seconds and gigabytes. Copy, export
 * and the figures always use the whole result.
 */
export const PREVIEW_LIMIT = 100_000;

/** The start of the result as the preview shows it, marked with "…" where it is cut. */
export function previewText(result: string): string {
  if (result.length <= PREVIEW_LIMIT) return result;
  const code = result.charCodeAt(PREVIEW_LIMIT - 1);
  // Never cut between the two halves of a character outside the basic plane.
  const end = code >= 0xd800 && code <= 0xdbff ? PREVIEW_LIMIT - 1 : PREVIEW_LIMIT;
  return `${result.slice(0, end)}…`;
}

/** Texts at least this long are shown in the panel only after a pause in typing. */
export const LONG_TEXT = 200_000;
export const LONG_TEXT_PAUSE_MS = 300;

function useSettled(id: string, content: string, vars: Readonly<Record<string, string>>) {
  const [settled, setSettled] = useState({ id, content, vars });
  const long = content.length >= LONG_TEXT;
  useEffect(() => {
    if (!long) return;
    const timer = setTimeout(() => setSettled({ id, content, vars }), LONG_TEXT_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [long, id, content, vars]);
  // Another tab is shown at once; only edits of the same long text wait.
  return long && settled.id === id ? settled : { content, vars };
}

function CopyIcon() {
  return (
    <Icon>
      <rect x="5.5" y="5.5" width="8" height="8" rx="1.5" />
      <path d="M10.5 3.5v-1a1 1 0 0 0-1-1h-6a1 1 0 0 0-1 1v6a1 1 0 0 0 1 1h1" />
    </Icon>
  );
}

function ExportIcon() {
  return (
    <Icon>
      <path d="M8 2v8M4.5 6.5 8 10l3.5-3.5M2.5 11.5v2h11v-2" />
    </Icon>
  );
}
