/**
 * The block edit dialog: name and text of one library item, the prompts that use it with their
 * linked version, and its history with the change from each version to the next. A save that
 * changes the text makes the next version (see `saveBlockEdit`).
 */
import { useMemo, useRef, useEffect, useState } from "react";
import { DiffView } from "../editor/DiffView";
import { currentLang, useTranslate } from "../i18n/translate";
import {
  blockUsage,
  docStore,
  HISTORY_LIMIT,
  useDocs,
  type BlockUse,
  type LibraryItem,
} from "../store";
import { promptLabel } from "./labels";
import { ModalDialog } from "../settings/ModalDialog";

export type UseMode = "update" | "ignore";

export interface BlockEditDialogProps {
  item: LibraryItem;
  onSave(title: string, text: string): void;
  onClose(): void;
  /** Brings the block's links in one prompt to its version, or hides the notice there. */
  applyToUses(tabId: string, blockId: string, mode: UseMode): void;
}

const STATE_ORDER = { outdated: 0, ignored: 1, current: 2 } as const;

export function BlockEditDialog(props: BlockEditDialogProps) {
  const t = useTranslate();
  const { item } = props;
  const version = item.version ?? 1;
  const history = item.history ?? [];
  const [name, setName] = useState(item.title);
  const [text, setText] = useState(item.content);
  const [usesShown, setUsesShown] = useState(false);
  const [historyShown, setHistoryShown] = useState(false);
  const [openEntry, setOpenEntry] = useState<number | null>(null);
  const [note, setNote] = useState("");
  const nameField = useRef<HTMLInputElement>(null);
  useEffect(() => nameField.current?.focus(), []);

  const tabs = useDocs((s) => s.tabs);
  const nodes = useDocs((s) => s.nodes);
  const uses = useMemo(() => {
    const labelled = blockUsage(tabs, item.id, version).map((use) => {
      const tab = tabs.find((candidate) => candidate.id === use.id);
      return { use, label: tab ? promptLabel(tab, nodes, tabs) : use.title };
    });
    const collator = new Intl.Collator();
    return labelled.sort(
      (a, b) =>
        STATE_ORDER[a.use.state] - STATE_ORDER[b.use.state] || collator.compare(a.label, b.label),
    );
  }, [tabs, nodes, item.id, version]);

  const changed = text !== item.content;
  const dates = useMemo(
    () => new Intl.DateTimeFormat(currentLang(), { dateStyle: "medium", timeStyle: "short" }),
    [],
  );
  const affects =
    uses
      .slice(0, 3)
      .map((u) => u.label)
      .join(", ") + (uses.length > 3 ? " " + t("edit.more", { n: String(uses.length - 3) }) : "");

  const submit = () => {
    const title = name.trim();
    if (title === "") return;
    props.onSave(title, text);
  };

  return (
    <ModalDialog
      title={t("side.edit")}
      className="wide edit-block"
      name="editBlock"
      close={props.onClose}
      onSubmit={submit}
    >
      <div className="dialog-body">
        <label className="field">
          {t("edit.name")}
          <input
            ref={nameField}
            type="text"
            data-edit="name"
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <label className="field">
          <span>
            {t("edit.text")}{" "}
            <span className="muted">{t("edit.version", { v: String(version) })}</span>
          </span>
          <textarea
            className="mono"
            rows={12}
            data-edit="text"
            value={text}
            spellCheck={false}
            onChange={(event) => setText(event.target.value)}
          />
        </label>
        {changed && (
          <div className="muted" data-edit="changed">
            {t("edit.changed", { v: String(version + 1) })}
          </div>
        )}
        {changed && uses.length > 0 && (
          <div className="muted" data-edit="affects">
            {t("edit.affects", { names: affects })}
          </div>
        )}
        {note !== "" && <div className="edit-note">{note}</div>}
        <div className="use-section">
          {uses.length === 0 ? (
            <div className="muted" data-edit="usedNone">
              {t("edit.usedNone")}
            </div>
          ) : (
            <>
              <button
                type="button"
                data-edit="uses"
                aria-expanded={usesShown}
                onClick={() => setUsesShown(!usesShown)}
              >
                {uses.length === 1
                  ? t("edit.usedOne")
                  : t("edit.usedMany", { n: String(uses.length) })}
              </button>
              {usesShown &&
                uses.map(({ use, label }) => (
                  <UseRow
                    key={use.id}
                    use={use}
                    label={label}
                    current={version}
                    locked={changed}
                    open={() => {
                      docStore.getState().openDoc(use.id);
                      props.onClose();
                    }}
                    apply={(mode) => props.applyToUses(use.id, item.id, mode)}
                  />
                ))}
            </>
          )}
        </div>
        <div className="hist">
          <button
            type="button"
            data-edit="history"
            aria-expanded={historyShown}
            onClick={() => setHistoryShown(!historyShown)}
          >
            {historyShown ? t("hist.hide") : t("hist.show", { n: String(history.length) })}
          </button>
          {historyShown && history.length === 0 && <div className="muted">{t("hist.empty")}</div>}
          {historyShown &&
            history.map((entry, index) => {
              // Each entry is compared with the next newer text: the saved one for the newest.
              const newer = index === 0 ? item.content : history[index - 1].content;
              const shown = openEntry === index;
              return (
                <div key={index} className={"hist-entry" + (shown ? " on" : "")}>
                  <button
                    type="button"
                    className="hist-head"
                    data-hist={entry.v}
                    aria-expanded={shown}
                    onClick={() => setOpenEntry(shown ? null : index)}
                  >
                    <strong>{t("hist.entry", { v: String(entry.v) })}</strong>{" "}
                    <span className="muted">
                      {dates.format(entry.at)} ·{" "}
                      {t("hist.lines", { n: String(entry.content.split("\n").length) })}
                    </span>
                  </button>
                  {shown && (
                    <div className="hist-detail">
                      {entry.content === newer ? (
                        <div className="muted">{t("hist.same")}</div>
                      ) : (
                        <>
                          <div className="muted">{t("hist.diff", { v: String(entry.v + 1) })}</div>
                          <DiffView before={entry.content} after={newer} t={t} />
                        </>
                      )}
                      <button
                        type="button"
                        data-hist="restore"
                        onClick={() => {
                          setText(entry.content);
                          setNote(t("hist.restored", { v: String(entry.v) }));
                        }}
                      >
                        {t("hist.restore")}
                      </button>
                    </div>
                  )}
                </div>
              );
            })}
          {historyShown && (
            <div className="muted">{t("hist.limit", { n: String(HISTORY_LIMIT) })}</div>
          )}
        </div>
      </div>
      <div className="dialog-actions">
        <button type="button" onClick={props.onClose}>
          {t("common.cancel")}
        </button>
        <button type="submit" className="primary" data-edit="save">
          {t("common.save")}
        </button>
      </div>
    </ModalDialog>
  );
}

function UseRow(props: {
  use: BlockUse;
  label: string;
  current: number;
  locked: boolean;
  open(): void;
  apply(mode: UseMode): void;
}) {
  const t = useTranslate();
  const { use, locked } = props;
  const lockTip = locked ? t("edit.usedSaveFirst") : undefined;
  const cur = String(props.current);
  const stateText =
    use.state === "current"
      ? t("edit.useCurrent")
      : t(use.state === "outdated" ? "edit.useOutdated" : "edit.useIgnored", { cur });
  return (
    <div className="use-row" data-use={use.id} data-state={use.state}>
      <button type="button" disabled={locked} title={lockTip} onClick={props.open}>
        {props.label}
      </button>
      {use.state === "outdated" && (
        <>
          <button
            type="button"
            disabled={locked}
            title={lockTip ?? t("anc.ignoreHint")}
            data-use-act="ignore"
            onClick={() => props.apply("ignore")}
          >
            {t("anc.ignore")}
          </button>
          <button
            type="button"
            className="primary"
            disabled={locked}
            title={lockTip ?? t("anc.updateHint")}
            data-use-act="update"
            onClick={() => props.apply("update")}
          >
            {t("anc.update")}
          </button>
        </>
      )}
      <span className="muted">
        {t("edit.useVersion", { v: use.rev })} · {stateText}
      </span>
    </div>
  );
}
