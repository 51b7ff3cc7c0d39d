/**
 * The living parts of the linked-range display and its link to the store: the pointer that
 * hovers an anchor, the flash of a refused edit, the refresh when sources or the language
 * change, and the write-back of the anchors list to the tab.
 */
import { EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { langStore } from "../i18n/langStore";
import { docStore, type Anchor } from "../store";
import {
  anchorsField,
  anchorsOf,
  flashAnchorEffect,
  flashAnchorField,
  hoverAnchorEffect,
  hoveredAnchorField,
  refreshAnchorsEffect,
  restorePictureEffect,
  tabIdFacet,
} from "./field";

export const HOVER_HIDE_MS = 450;
export const FLASH_MS = 3500;
export const REFRESH_MS = 250;

// ---- hover -------------------------------------------------------------------------------------

// One hide timer for the page: only one editor is under the pointer at a time.
let hideTimer: ReturnType<typeof setTimeout> | null = null;

function cancelHide(): void {
  if (hideTimer !== null) clearTimeout(hideTimer);
  hideTimer = null;
}

function startHide(view: EditorView): void {
  if (hideTimer !== null) return;
  hideTimer = setTimeout(() => {
    hideTimer = null;
    if (view.dom.isConnected && view.state.field(hoveredAnchorField, false))
      view.dispatch({ effects: hoverAnchorEffect.of(null) });
  }, HOVER_HIDE_MS);
}

function setHovered(view: EditorView, id: string | null): void {
  if (view.state.field(hoveredAnchorField, false) !== id)
    view.dispatch({ effects: hoverAnchorEffect.of(id) });
}

function onPointerMove(event: MouseEvent, view: EditorView): void {
  if (event.target instanceof Element && event.target.closest(".anc-tools")) {
    cancelHide();
    return;
  }
  const state = view.state;
  const anchors = anchorsOf(state);
  const hovered = state.field(hoveredAnchorField, false);
  if (anchors.length === 0 && !hovered) return;
  const pos = view.posAtCoords({ x: event.clientX, y: event.clientY }, false);
  const box = view.coordsAtPos(pos) ?? view.coordsAtPos(pos, -1);
  const onLine = !!box && event.clientY >= box.top - 2 && event.clientY <= box.bottom + 2;
  const line = state.doc.lineAt(pos);
  const hit = onLine
    ? anchors.find(
        (a) => a.from <= pos && (pos < a.to || (pos === a.to && pos === line.to && a.to > a.from)),
      )
    : undefined;
  if (hit) {
    cancelHide();
    setHovered(view, hit.id);
    return;
  }
  if (!hovered) return;
  // Resting beside the hovered anchor's line, where its toolbar is drawn, keeps it.
  const current = anchors.find((a) => a.id === hovered);
  if (onLine && current && current.from <= line.to && current.to > line.from) {
    cancelHide();
    return;
  }
  startHide(view);
}

const hoverHandlers = EditorView.domEventHandlers({
  mousemove(event, view) {
    onPointerMove(event, view);
    return false;
  },
  mouseleave(_event, view) {
    if (view.state.field(hoveredAnchorField, false)) startHide(view);
    return false;
  },
  keydown(_event, view) {
    cancelHide();
    setHovered(view, null);
    return false;
  },
});

// ---- flash ---------------------------------------------------------------------------------------

/** Every refusal that sets the flash clears it 3.5 s later, if the editor is still shown. */
const flashTimer = ViewPlugin.fromClass(
  class {
    private timers = new Set<ReturnType<typeof setTimeout>>();
    constructor(private view: EditorView) {}
    update(update: ViewUpdate) {
      for (const tr of update.transactions) {
        for (const effect of tr.effects) {
          if (!effect.is(flashAnchorEffect) || effect.value === null) continue;
          const timer = setTimeout(() => {
            this.timers.delete(timer);
            if (
              this.view.dom.isConnected &&
              this.view.state.field(flashAnchorField, false) !== null
            )
              this.view.dispatch({ effects: flashAnchorEffect.of(null) });
          }, FLASH_MS);
          this.timers.add(timer);
        }
      }
    }
    destroy() {
      this.timers.forEach(clearTimeout);
    }
  },
);

// ---- refresh -----------------------------------------------------------------------------------

const shownEditors = new Set<EditorView>();
let refreshTimer: ReturnType<typeof setTimeout> | null = null;
let listening = false;

function refresh(view: EditorView): void {
  if (view.dom.isConnected) view.dispatch({ effects: refreshAnchorsEffect.of(null) });
}

/**
 * The status of a link depends on the library and on other tabs, which the editor does not
 * follow: their changes are answered by one refresh 250 ms after the last of them, for the
 * editors holding a link; a change of language redraws every editor at once.
 */
function listenOnce(): void {
  if (listening) return;
  listening = true;
  docStore.subscribe((next, prev) => {
    if (next.library === prev.library && next.tabs === prev.tabs) return;
    if (refreshTimer !== null) clearTimeout(refreshTimer);
    refreshTimer = setTimeout(() => {
      refreshTimer = null;
      for (const view of shownEditors) if (anchorsOf(view.state).some((a) => a.ref)) refresh(view);
    }, REFRESH_MS);
  });
  langStore.subscribe((next, prev) => {
    if (next.lang !== prev.lang) for (const view of shownEditors) refresh(view);
  });
}

const refreshPlugin = ViewPlugin.fromClass(
  class {
    constructor(private view: EditorView) {
      listenOnce();
      shownEditors.add(view);
    }
    destroy() {
      shownEditors.delete(this.view);
    }
  },
);

// ---- write-back ----------------------------------------------------------------------------------

/** The tab's stored anchors follow the editor's list; pictures come back with an undone removal. */
const writeBack = EditorView.updateListener.of((update) => {
  const list = update.state.field(anchorsField, false);
  if (!list || list === update.startState.field(anchorsField, false)) return;
  const tabId = update.state.facet(tabIdFacet);
  const store = docStore.getState();
  store.setAnchors(tabId, list as Anchor[]);
  for (const tr of update.transactions) {
    for (const effect of tr.effects) {
      if (effect.is(restorePictureEffect) && list.some((a) => a.id === effect.value.id))
        docStore.getState().addImage(tabId, effect.value.id, effect.value.dataUrl);
    }
  }
});

export { hoverHandlers, flashTimer, refreshPlugin, writeBack };
