/** Saving the block edit dialog: where a block's versions come from. */
import { docStore, type DocStore, type LibraryItem } from "../store";

/**
 * Stores a new name and text for the item the dialog opened with. The new version counts from
 * the item as stored now, not from the dialog's copy, and a text the user left alone is not
 * written back: a sync or import that changed the item meanwhile is neither counted twice nor
 * undone.
 */
export function saveBlockEdit(
  opened: LibraryItem,
  title: string,
  text: string,
  store: DocStore = docStore,
): void {
  const stored = store.getState().library.find((item) => item.id === opened.id);
  if (!stored) return;
  const patch: Partial<LibraryItem> = { title };
  if (text !== opened.content && text !== stored.content) {
    patch.content = text;
    patch.version = (stored.version ?? 1) + 1;
  }
  store.getState().updateLib(stored.id, patch);
}
