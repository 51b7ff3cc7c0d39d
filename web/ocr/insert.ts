/**
 * Pictures pasted or dropped into a prompt: each stands as a placeholder in an image anchor
 * while its text is recognised, its scaled copy is stored beside the tab, and the recognised
 * text then takes the placeholder's place.
 */
import type { EditorView } from "@codemirror/view";
import { ChangeSet } from "@codemirror/state";
import {
  addAnchorEffect,
  anchorsField,
  flashAnchorEffect,
  hoverAnchorEffect,
  refreshAnchorsEffect,
  setAnchorRangeEffect,
  viewForTab,
} from "../anchors";
import { anchorsOf } from "../anchors/field";
import { refusedAnchor } from "../anchors/protect";
import { anchorRecord, docStore, newId } from "../store";
import { ocrWorker, recognizeImage } from "./engine";
import { scaleImageToDataUrl } from "./scale";

// German in every interface language.
export const OCR_PLACEHOLDER = "(Text wird erkannt …)";
export const OCR_NOTHING = "(kein Text erkannt)";
export const OCR_FAILED = "(OCR fehlgeschlagen)";

export interface OcrServices {
  recognize(image: Blob): Promise<string>;
  scale(image: Blob): Promise<string>;
}

/**
 * The engine's start hands each of its steps through the page's thread; encoding a picture
 * there meanwhile would hold the first recognition back, so a picture is scaled once the
 * engine is up (at once when it already is), while its text is being read.
 */
const engineUp = () =>
  ocrWorker().then(
    () => {},
    () => {},
  );
const pageServices: OcrServices = {
  recognize: recognizeImage,
  scale: (image) => engineUp().then(() => scaleImageToDataUrl(image)),
};

/**
 * Puts the placeholder at the selection as an image anchor and the cursor on the line after
 * it. A selection that would change a linked range in part is refused the way typing there
 * is (the range flashes): null then, else the anchor's id.
 */
function insertPlaceholder(view: EditorView): string | null {
  const { from, to } = view.state.selection.main;
  const doc = view.state.doc;
  const lead = from === doc.lineAt(from).from ? "" : "\n";
  const start = from + lead.length;
  const insert = lead + OCR_PLACEHOLDER + "\n";
  const changes = ChangeSet.of({ from, to, insert }, doc.length);
  const refused = refusedAnchor(anchorsOf(view.state), changes, doc, changes.apply(doc));
  if (refused) {
    view.dispatch({
      effects: [hoverAnchorEffect.of(refused.id), flashAnchorEffect.of(refused.id)],
    });
    return null;
  }
  const id = newId();
  // No user-event annotation: the protection of linked text has already been asked above.
  view.dispatch({
    changes,
    selection: { anchor: start + OCR_PLACEHOLDER.length + 1 },
    effects: addAnchorEffect.of(
      anchorRecord({ id, from: start, to: start + OCR_PLACEHOLDER.length }),
    ),
    scrollIntoView: true,
  });
  return id;
}

/** Writes the recognised text over the anchor's present range, wherever the tab is now. */
function placeText(tabId: string, anchorId: string, text: string): void {
  const view = viewForTab(tabId);
  if (!view) {
    docStore.getState().replaceAnchorText(tabId, anchorId, text);
    return;
  }
  const anchor = view.state.field(anchorsField, false)?.find((a) => a.id === anchorId);
  // The user deleted the placeholder: the text is dropped.
  if (!anchor) return;
  view.dispatch({
    changes: { from: anchor.from, to: anchor.to, insert: text },
    effects: setAnchorRangeEffect.of({
      id: anchorId,
      from: anchor.from,
      to: anchor.from + text.length,
    }),
  });
}

/**
 * Inserts the picture's placeholder, stores its scaled copy and puts its recognised text in
 * place. `onBusy` gets +1 when recognition starts and -1 when it has ended, whatever the end.
 */
export async function insertImageWithOcr(
  view: EditorView,
  file: Blob,
  tabId: string,
  onBusy: (delta: 1 | -1) => void,
  services: OcrServices = pageServices,
): Promise<void> {
  const id = insertPlaceholder(view);
  if (id === null) return;
  onBusy(1);

  void services.scale(file).then(
    (dataUrl) => {
      docStore.getState().addImage(tabId, id, dataUrl);
      viewForTab(tabId)?.dispatch({ effects: refreshAnchorsEffect.of(null) });
    },
    (error: unknown) => console.error("the picture could not be stored", error),
  );

  let text: string;
  try {
    text = (await services.recognize(file)) || OCR_NOTHING;
  } catch (error) {
    console.error("text recognition failed", error);
    text = OCR_FAILED;
  } finally {
    onBusy(-1);
  }
  placeText(tabId, id, text);
}

/** The images of one paste or drop, one after another at the selection each leaves. */
export function insertImages(
  files: File[],
  view: EditorView,
  tabId: string,
  onBusy: (delta: 1 | -1) => void,
): void {
  for (const file of files) void insertImageWithOcr(view, file, tabId, onBusy);
}
