/**
 * Linked ranges: stretches of a prompt inserted from a block or another tab that stay tied to
 * their source, and the image anchors of recognised pictures.
 */
import type { Extension } from "@codemirror/state";
import type { Anchor } from "../store";
import { flashTimer, hoverHandlers, refreshPlugin, writeBack } from "./behaviour";
import { activeAnchorField, anchorMarksField } from "./display";
import {
  anchorRefreshField,
  anchorsFacet,
  anchorsField,
  flashAnchorField,
  hoveredAnchorField,
  tabIdFacet,
} from "./field";
import { protectLinkedFilter } from "./protect";
import { anchorHistory } from "./undo";

/** The editor extensions of one tab's linked ranges, started from its stored anchors. */
export function anchorExtensions(tabId: string, anchors: readonly Anchor[]): Extension {
  return [
    tabIdFacet.of(tabId),
    anchorsFacet.of(anchors),
    anchorsField,
    anchorRefreshField,
    hoveredAnchorField,
    hoverHandlers,
    anchorMarksField,
    activeAnchorField,
    writeBack,
    flashAnchorField,
    flashTimer,
    refreshPlugin,
    anchorHistory,
    protectLinkedFilter,
  ];
}

export { contentRev } from "./contentRev";
export {
  addAnchorEffect,
  anchorRefreshField,
  anchorsField,
  flashAnchorEffect,
  hoverAnchorEffect,
  hoveredAnchorField,
  overlapsAnchor,
  refreshAnchorsEffect,
  removeAnchorEffect,
  setAnchorRangeEffect,
  setAnchorRefEffect,
  tabIdFacet,
} from "./field";
export {
  anchorHooks,
  applyToBlockUses,
  ignoreAnchor,
  insertLinked,
  linkRange,
  removeImageAnchor,
  removeLinkedText,
  repointTabRefs,
  restoreLinkedBlock,
  unlinkAnchor,
  updateAnchor,
  type LinkFields,
} from "./operations";
export { refStatus, resolveRef, type RefStatus, type ResolvedSource } from "./resolve";
export { setImageZoomHandler } from "./display";
export { viewForTab } from "../editor/liveEditors";
