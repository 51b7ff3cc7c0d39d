/**
 * The linked ranges of one editor: the anchors list held in the editor's state, mapped through
 * every change and changed by effects, with the small fields the display reads (refresh
 * counter, hovered and flashing anchor) and the two inputs fixed when the editor is built.
 */
import {
  Facet,
  StateEffect,
  StateField,
  type ChangeDesc,
  type ChangeSet,
  type EditorState,
  type Text,
} from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { anchorRecord, type Anchor, type AnchorRef } from "../store";

/** The tab the editor shows. */
export const tabIdFacet = Facet.define<string, string>({ combine: (values) => values[0] ?? "" });

/** The tab's stored anchors when the editor was built. */
export const anchorsFacet = Facet.define<readonly Anchor[], readonly Anchor[]>({
  combine: (values) => values[0] ?? [],
});

/** [from, to) mapped the way anchors map: text inserted at either edge stays outside. */
export function mapRange(
  from: number,
  to: number,
  mapping: ChangeDesc,
): { from: number; to: number } | null {
  const mappedFrom = mapping.mapPos(from, 1);
  const mappedTo = mapping.mapPos(to, -1);
  return mappedFrom < mappedTo ? { from: mappedFrom, to: mappedTo } : null;
}

export const addAnchorEffect = StateEffect.define<Anchor>({
  map(anchor, mapping) {
    const range = mapRange(anchor.from, anchor.to, mapping);
    return range ? anchorRecord({ ...anchor, ...range }) : undefined;
  },
});

export const setAnchorRangeEffect = StateEffect.define<{ id: string; from: number; to: number }>({
  map(value, mapping) {
    const range = mapRange(value.from, value.to, mapping);
    return range ? { id: value.id, ...range } : undefined;
  },
});

export const removeAnchorEffect = StateEffect.define<string>();

export const setAnchorRefEffect = StateEffect.define<{ id: string; ref: AnchorRef | undefined }>();

/** Brings a picture back into the store with its anchor (undo of a removal). */
export const restorePictureEffect = StateEffect.define<{ id: string; dataUrl: string }>();

export const refreshAnchorsEffect = StateEffect.define<null>();
export const hoverAnchorEffect = StateEffect.define<string | null>();
export const flashAnchorEffect = StateEffect.define<string | null>();

const isBlank = (text: string) => !/\S/.test(text);

/** The stored anchors fitted to the text: clamped, cut to their base, empty and blank ones dropped. */
export function initialAnchors(stored: readonly Anchor[], doc: Text): Anchor[] {
  const list: Anchor[] = [];
  for (const anchor of stored) {
    const from = anchor.from;
    let to = Math.min(anchor.to, doc.length);
    const base = anchor.ref?.base;
    if (base !== undefined && to - from > base.length && doc.sliceString(from, to).startsWith(base))
      to = from + base.length;
    if (!(from >= 0 && from < to) || isBlank(doc.sliceString(from, to))) continue;
    list.push(from === anchor.from && to === anchor.to ? anchor : anchorRecord({ ...anchor, to }));
  }
  return list;
}

/** Whether some change of `changes` touches [from, to], its edges included. */
export function touches(changes: ChangeSet, from: number, to: number): boolean {
  let hit = false;
  changes.iterChangedRanges((fromA, toA) => {
    if (fromA <= to && toA >= from) hit = true;
  });
  return hit;
}

/**
 * The anchors mapped through a change. An anchor the change did not reach keeps its record,
 * and a list in which nothing moved stays the same list; only a touched anchor can have become
 * blank, so only those are read.
 */
function mapAnchors(list: readonly Anchor[], changes: ChangeSet, doc: Text): readonly Anchor[] {
  let changed = false;
  const next: Anchor[] = [];
  for (const anchor of list) {
    const range = mapRange(anchor.from, anchor.to, changes);
    if (!range) {
      changed = true;
      continue;
    }
    if (
      touches(changes, anchor.from, anchor.to) &&
      isBlank(doc.sliceString(range.from, range.to))
    ) {
      changed = true;
      continue;
    }
    if (range.from === anchor.from && range.to === anchor.to) {
      next.push(anchor);
    } else {
      changed = true;
      next.push(anchorRecord({ ...anchor, ...range }));
    }
  }
  return changed ? next : list;
}

function fits(doc: Text, from: number, to: number): boolean {
  return (
    Number.isInteger(from) && Number.isInteger(to) && 0 <= from && from < to && to <= doc.length
  );
}

function replaceAnchor(
  list: readonly Anchor[],
  id: string,
  change: (anchor: Anchor) => Anchor,
): readonly Anchor[] {
  const at = list.findIndex((a) => a.id === id);
  if (at < 0) return list;
  const next = list.slice();
  next[at] = change(list[at]);
  return next;
}

export const anchorsField = StateField.define<readonly Anchor[]>({
  create: (state) => initialAnchors(state.facet(anchorsFacet), state.doc),
  update(value, tr) {
    let list = tr.docChanged ? mapAnchors(value, tr.changes, tr.state.doc) : value;
    for (const effect of tr.effects) {
      if (effect.is(addAnchorEffect)) {
        const anchor = effect.value;
        if (!fits(tr.state.doc, anchor.from, anchor.to)) continue;
        // An anchor that comes back (undo) takes its old place if it is still listed.
        list = list.some((a) => a.id === anchor.id)
          ? replaceAnchor(list, anchor.id, () => anchor)
          : [...list, anchor];
      } else if (effect.is(removeAnchorEffect)) {
        if (list.some((a) => a.id === effect.value))
          list = list.filter((a) => a.id !== effect.value);
      } else if (effect.is(setAnchorRangeEffect)) {
        const { id, from, to } = effect.value;
        if (fits(tr.state.doc, from, to))
          list = replaceAnchor(list, id, (a) => anchorRecord({ ...a, from, to }));
      } else if (effect.is(setAnchorRefEffect)) {
        const { id, ref } = effect.value;
        list = replaceAnchor(list, id, (a) =>
          anchorRecord({ id: a.id, from: a.from, to: a.to, ref }),
        );
      }
    }
    return list;
  },
});

export const anchorRefreshField = StateField.define<number>({
  create: () => 0,
  update: (value, tr) =>
    tr.effects.reduce((n, effect) => (effect.is(refreshAnchorsEffect) ? n + 1 : n), value),
});

function idField(effectType: typeof hoverAnchorEffect) {
  return StateField.define<string | null>({
    create: () => null,
    update(value, tr) {
      for (const effect of tr.effects) if (effect.is(effectType)) value = effect.value;
      return value;
    },
  });
}

export const hoveredAnchorField = idField(hoverAnchorEffect);
export const flashAnchorField = idField(flashAnchorEffect);

/** The anchors of an editor state, or none when it has no linked ranges. */
export function anchorsOf(state: EditorState): readonly Anchor[] {
  return state.field(anchorsField, false) ?? [];
}

/**
 * Whether some anchor, linked or image, overlaps [from, to): it starts before `to` and ends
 * after `from`. A cursor (from = to) overlaps only an anchor it lies strictly inside.
 */
export function overlapsAnchor(
  target: EditorView | EditorState,
  from: number,
  to: number,
): boolean {
  const state = target instanceof EditorView ? target.state : target;
  return anchorsOf(state).some((a) =>
    from === to ? a.from < from && from < a.to : a.from < to && a.to > from,
  );
}

/** The anchor with this id in the editor, or undefined. */
export function findAnchor(state: EditorState, id: string): Anchor | undefined {
  return anchorsOf(state).find((a) => a.id === id);
}
