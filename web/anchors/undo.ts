/**
 * Linked ranges in the undo history: undoing a step brings back the anchors it removed (with
 * their pictures), removes those it added and gives changed ones their old ref and range, so
 * Ctrl+Z after a removal restores the text together with its link or image.
 */
import { invertedEffects } from "@codemirror/commands";
import type { StateEffect, Transaction } from "@codemirror/state";
import type { Anchor } from "../store";
import {
  addAnchorEffect,
  anchorsField,
  mapRange,
  removeAnchorEffect,
  restorePictureEffect,
  setAnchorRangeEffect,
  setAnchorRefEffect,
  tabIdFacet,
  touches,
} from "./field";
import { storedPicture } from "./resolve";

/** The effects that turn the anchors after `tr` back into those before it (old positions). */
export function inverseAnchorEffects(tr: Transaction): StateEffect<unknown>[] {
  const before = tr.startState.field(anchorsField, false);
  const after = tr.state.field(anchorsField, false);
  if (!before || !after || before === after) return [];
  const tabId = tr.startState.facet(tabIdFacet);
  const now = new Map<string, Anchor>(after.map((a) => [a.id, a]));
  const was = new Set(before.map((a) => a.id));
  const effects: StateEffect<unknown>[] = [];
  for (const anchor of before) {
    const later = now.get(anchor.id);
    if (!later) {
      effects.push(addAnchorEffect.of(anchor));
      const picture = storedPicture(tabId, anchor.id);
      if (picture !== undefined)
        effects.push(restorePictureEffect.of({ id: anchor.id, dataUrl: picture }));
      continue;
    }
    if (later.ref !== anchor.ref)
      effects.push(setAnchorRefEffect.of({ id: anchor.id, ref: anchor.ref }));
    if (later === anchor) continue;
    // Mapping back cannot give back a range that an effect moved or an edit cut short.
    const mapped = tr.docChanged ? mapRange(anchor.from, anchor.to, tr.changes) : anchor;
    const moved = !mapped || mapped.from !== later.from || mapped.to !== later.to;
    if (moved || (tr.docChanged && touches(tr.changes, anchor.from, anchor.to)))
      effects.push(setAnchorRangeEffect.of({ id: anchor.id, from: anchor.from, to: anchor.to }));
  }
  for (const anchor of after)
    if (!was.has(anchor.id)) effects.push(removeAnchorEffect.of(anchor.id));
  return effects;
}

export const anchorHistory = invertedEffects.of(inverseAnchorEffects);
