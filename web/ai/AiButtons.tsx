/** The AI assistant's places in the editor: its toolbar group and its context-menu item. */
import type { Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { useTranslate } from "../i18n/translate";
import { openAiDialog } from "./dialog";

/** Whether the text holds anything but white space; reads only up to the first such piece. */
function hasText(doc: Text): boolean {
  for (const pieces = doc.iter(); !pieces.next().done;) {
    if (/\S/.test(pieces.value)) return true;
  }
  return false;
}

/** Improve with a selection or a non-blank prompt, else Generate; the tooltip says which. */
function buttonTexts(view: EditorView | null): { label: string; tip: string } {
  if (!view) return { label: "ai.generate", tip: "ai.tipGenerate" };
  const { from, to } = view.state.selection.main;
  if (/\S/.test(view.state.sliceDoc(from, to)))
    return { label: "ai.improve", tip: "ai.tipImprove" };
  if (hasText(view.state.doc)) return { label: "ai.improve", tip: "ai.tipImproveAll" };
  return { label: "ai.generate", tip: "ai.tipGenerate" };
}

export function AiToolbarGroup({ editor }: { editor: EditorView | null }) {
  const t = useTranslate();
  const { label, tip } = buttonTexts(editor);
  return (
    <>
      <span className="bar-sep" />
      <div className="bar-group" data-group="ai" aria-label={t("ai.title")}>
        <button
          type="button"
          className="bar-btn"
          data-act="ai"
          title={t(tip)}
          disabled={!editor}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => openAiDialog(editor)}
        >
          <span className="bar-label">{t(label)}</span>
        </button>
      </div>
    </>
  );
}

export function AiContextMenuItem({ editor, close }: { editor: EditorView; close(): void }) {
  const t = useTranslate();
  return (
    <button
      type="button"
      role="menuitem"
      data-ctx="ai"
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => {
        close();
        openAiDialog(editor);
      }}
    >
      {t("ctx.ai")}
    </button>
  );
}
