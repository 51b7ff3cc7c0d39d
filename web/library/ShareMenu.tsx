/** The share menu of a library row: the item as text, as text with its import code, as a file. */
import { useTranslate } from "../i18n/translate";
import type { LibraryItem } from "../store";
import { copyShareText, copyShareTextWithCode, saveShareFile, type ShareNote } from "./share";

export function ShareMenu(props: {
  item: LibraryItem;
  close(): void;
  note(message: string, isError: boolean): void;
}) {
  const t = useTranslate();
  // Each entry closes the menu once it has run, whatever the outcome.
  const run = async (share: (item: LibraryItem) => Promise<ShareNote | null>) => {
    const note = await share(props.item);
    props.close();
    if (note) props.note(note.message, note.error);
  };
  return (
    <>
      <button
        type="button"
        role="menuitem"
        data-share="text"
        onClick={() => void run(copyShareText)}
      >
        {t("share.copyText")}
      </button>
      <button
        type="button"
        role="menuitem"
        data-share="code"
        onClick={() => void run(copyShareTextWithCode)}
      >
        {t("share.copyCode")}
      </button>
      <button
        type="button"
        role="menuitem"
        data-share="file"
        onClick={() => void run(saveShareFile)}
      >
        {t("share.saveFile")}
      </button>
    </>
  );
}
