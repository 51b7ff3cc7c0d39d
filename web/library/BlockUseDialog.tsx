/**
 * The notice that a block cannot be deleted while prompts link it, with a way to each of them.
 * One instance lives in the main window; `showBlockUse` opens it from anywhere.
 */
import { useEffect, useState } from "react";
import { useTranslate } from "../i18n/translate";
import { docStore, useDocs, type Tab } from "../store";
import { promptLabel } from "./labels";
import { ModalDialog } from "../settings/ModalDialog";

interface Shown {
  title: string;
  tabIds: string[];
}

let opener: ((shown: Shown) => void) | null = null;

/** Opens the dialog for a block's title and the tabs that link it; nothing while none is mounted. */
export function showBlockUse(title: string, tabIds: readonly string[]): void {
  opener?.({ title, tabIds: [...tabIds] });
}

export function BlockUseDialog() {
  const t = useTranslate();
  const [shown, setShown] = useState<Shown | null>(null);
  const tabs = useDocs((s) => s.tabs);
  const nodes = useDocs((s) => s.nodes);
  useEffect(() => {
    const own = (next: Shown) => setShown(next);
    opener = own;
    return () => {
      if (opener === own) opener = null;
    };
  }, []);
  if (!shown) return null;
  const close = () => setShown(null);
  // Tabs deleted since the dialog opened are dropped from the list and from the count.
  const listed = shown.tabIds
    .map((id) => tabs.find((tab) => tab.id === id))
    .filter((tab): tab is Tab => tab !== undefined);
  const n = listed.length;
  return (
    <ModalDialog title={t("blockUse.title")} className="block-use" name="blockUse" close={close}>
      <p>
        {n === 1
          ? t("blockUse.textOne", { title: shown.title })
          : t("blockUse.textMany", { title: shown.title, n: String(n) })}
      </p>
      <div className="blockuse-list">
        {listed.map((tab) => (
          <button
            key={tab.id}
            type="button"
            data-tab={tab.id}
            onClick={() => {
              docStore.getState().openDoc(tab.id);
              close();
            }}
          >
            {promptLabel(tab, nodes, tabs)}
          </button>
        ))}
      </div>
      <p className="muted">{t("blockUse.hint")}</p>
      <div className="dialog-actions">
        <button type="button" className="primary" onClick={close}>
          {t("common.close")}
        </button>
      </div>
    </ModalDialog>
  );
}
