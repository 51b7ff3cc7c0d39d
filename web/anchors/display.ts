/**
 * What the editor draws for linked ranges and image anchors: line marks with tooltips, the
 * notice badge above a link whose source moved on or is missing, the picture above an image
 * anchor, the box around the active anchor and the toolbar over the hovered one.
 *
 * The marks of all anchors are kept in one decoration set that is only mapped through a
 * keystroke that reaches no anchor; it is built again when anchors come, go or change, when a
 * change reaches one, and on a refresh. The box and toolbar concern one anchor at a time.
 */
import {
  StateField,
  type EditorState,
  type Range,
  type StateEffectType,
  type Text,
  type Transaction,
} from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import { diffHasChanges, diffWithContext, lineDiff } from "../editor/diff";
import { currentLang, translate } from "../i18n/translate";
import type { Anchor, AnchorRef } from "../store";
import {
  addAnchorEffect,
  anchorRefreshField,
  anchorsOf,
  flashAnchorField,
  hoverAnchorEffect,
  hoveredAnchorField,
  removeAnchorEffect,
  restorePictureEffect,
  setAnchorRangeEffect,
  setAnchorRefEffect,
  tabIdFacet,
  touches,
} from "./field";
import {
  anchorHooks,
  ignoreAnchor,
  removeImageAnchor,
  removeLinkedText,
  restoreLinkedBlock,
  unlinkAnchor,
  updateAnchor,
} from "./operations";
import { refStatus, resolveRef, storedPicture, type RefStatus } from "./resolve";

// ---- the picture zoom of the main window -----------------------------------------------------

let zoomHandler: ((dataUrl: string) => void) | null = null;

/** The main window's enlarged view of a picture, while it is mounted. */
export function setImageZoomHandler(handler: ((dataUrl: string) => void) | null): void {
  zoomHandler = handler;
}

// ---- small helpers -----------------------------------------------------------------------------

const kindText = (ref: AnchorRef) =>
  translate(ref.kind === "block" ? "anc.kindBlock" : "anc.kindTab");

const pictureFor = (state: EditorState, anchorId: string) =>
  storedPicture(state.facet(tabIdFacet), anchorId);

/** Calls `each` for every line the anchor touches, saying whether it covers it whole. */
function eachLine(
  doc: Text,
  anchor: Anchor,
  each: (line: { from: number; to: number }, whole: boolean, first: boolean, last: boolean) => void,
): void {
  const firstLine = doc.lineAt(anchor.from);
  const lastLine = doc.lineAt(Math.max(anchor.from, anchor.to - 1));
  for (let n = firstLine.number; n <= lastLine.number; n++) {
    const line = n === firstLine.number ? firstLine : doc.line(n);
    const whole = anchor.from <= line.from && line.to <= anchor.to;
    each(line, whole, n === firstLine.number, n === lastLine.number);
  }
}

/** Line classes on the lines covered whole, a mark on the covered part of the others. */
function markLines(
  doc: Text,
  anchor: Anchor,
  lineClass: string,
  partClass: string,
  title: string,
  out: Range<Decoration>[],
): void {
  const attributes = { title };
  eachLine(doc, anchor, (line, whole) => {
    if (whole) {
      out.push(Decoration.line({ class: lineClass, attributes }).range(line.from));
      return;
    }
    const from = Math.max(anchor.from, line.from);
    const to = Math.min(anchor.to, line.to);
    if (from < to) out.push(Decoration.mark({ class: partClass, attributes }).range(from, to));
  });
}

// ---- widgets -------------------------------------------------------------------------------------

function button(
  text: string,
  hint: string,
  act: () => void,
  className?: string,
): HTMLButtonElement {
  const element = document.createElement("button");
  element.type = "button";
  element.textContent = text;
  element.title = hint;
  if (className) element.className = className;
  // The editor keeps its focus and selection.
  element.addEventListener("mousedown", (event) => event.preventDefault());
  element.addEventListener("click", (event) => {
    event.preventDefault();
    event.stopPropagation();
    act();
  });
  return element;
}

const DIFF_MARKS = { same: "", del: "\u2212", add: "+" } as const;

/** The rows of the changes panel: the line diff from the inserted text to the source now. */
function fillDiff(panel: HTMLElement, ref: AnchorRef): void {
  panel.replaceChildren();
  const source = resolveRef(ref);
  if (!source) return;
  const head = document.createElement("div");
  head.className = "ref-diff-head";
  head.textContent = translate("anc.diffTitle");
  panel.append(head);
  const ops = lineDiff(ref.base, source.content);
  while (ops.length > 1) {
    const last = ops[ops.length - 1];
    if (last.kind !== "same" || last.text !== "") break;
    ops.pop();
  }
  if (!diffHasChanges(ops)) {
    const none = document.createElement("div");
    none.className = "ref-diff-none";
    none.textContent = translate(ref.kind === "block" ? "anc.diffNone" : "anc.diffNoneTab");
    panel.append(none);
    return;
  }
  for (const op of diffWithContext(ops)) {
    const row = document.createElement("div");
    if (op.kind === "gap") {
      row.className = "diff-line gap";
      row.textContent = translate("anc.diffGap", { n: op.hidden });
    } else {
      row.className = `diff-line ${op.kind}`;
      const mark = document.createElement("span");
      mark.className = "diff-mark";
      mark.textContent = DIFF_MARKS[op.kind];
      const text = document.createElement("span");
      text.className = "diff-text";
      text.textContent = op.text === "" ? " " : op.text;
      row.append(mark, text);
    }
    panel.append(row);
  }
}

/** The notice above a link whose source moved on or is missing. */
class BadgeWidget extends WidgetType {
  constructor(
    readonly anchorId: string,
    readonly kind: AnchorRef["kind"],
    readonly title: string,
    readonly status: RefStatus,
    readonly modified: boolean,
    readonly lang: string,
  ) {
    super();
  }

  eq(other: BadgeWidget): boolean {
    return (
      other.anchorId === this.anchorId &&
      other.kind === this.kind &&
      other.title === this.title &&
      other.status === this.status &&
      other.modified === this.modified &&
      other.lang === this.lang
    );
  }

  toDOM(view: EditorView): HTMLElement {
    const box = document.createElement("div");
    box.className = `ref-badge ${this.status}`;
    box.dataset.anchor = this.anchorId;
    const text = document.createElement("span");
    text.className = "ref-badge-text";
    const params = {
      what: translate(this.kind === "block" ? "anc.kindBlock" : "anc.kindTab"),
      title: this.title,
    };
    if (this.status === "missing") {
      text.textContent = translate(
        this.kind === "block" ? "anc.blockMissing" : "anc.sourceClosed",
        params,
      );
    } else {
      text.textContent =
        translate(this.kind === "block" ? "anc.blockNewer" : "anc.tabChanged", params) +
        (this.modified ? translate("anc.localChange") : "") +
        ".";
    }
    const actions = document.createElement("span");
    actions.className = "ref-badge-actions";
    box.append(text, actions);
    const id = this.anchorId;
    const currentRef = () => anchorsOf(view.state).find((a) => a.id === id)?.ref;

    if (this.status === "outdated") {
      const panel = document.createElement("div");
      panel.className = "ref-diff";
      panel.hidden = true;
      const toggle = button(translate("anc.showDiff"), translate("anc.showDiffHint"), () => {
        const open = panel.hidden;
        const ref = currentRef();
        if (open && ref) fillDiff(panel, ref);
        panel.hidden = !open;
        toggle.textContent = translate(open ? "anc.hideDiff" : "anc.showDiff");
        toggle.setAttribute("aria-expanded", String(open));
        view.requestMeasure();
      });
      toggle.dataset.act = "diff";
      toggle.setAttribute("aria-expanded", "false");
      const update = button(
        translate("anc.update"),
        translate("anc.updateHint"),
        () => {
          void updateAnchor(view, id);
        },
        "primary",
      );
      update.dataset.act = "update";
      const ignore = button(translate("anc.ignore"), translate("anc.ignoreHint"), () =>
        ignoreAnchor(view, id),
      );
      ignore.dataset.act = "ignore";
      actions.append(update, toggle, ignore);
      box.append(panel);
    } else if (this.kind === "tab") {
      const locate = button(translate("anc.locate"), translate("anc.locateHint"), () => {
        const ref = currentRef();
        const hook = anchorHooks.locate;
        if (ref && hook) void hook(view.state.facet(tabIdFacet), ref);
      });
      locate.dataset.act = "locate";
      actions.append(locate);
    } else {
      const restore = button(translate("anc.restore"), translate("anc.restoreHint"), () => {
        const ref = currentRef();
        if (ref) restoreLinkedBlock(ref);
      });
      restore.dataset.act = "restore";
      actions.append(restore);
    }
    const unlink = button(translate("anc.unlink"), translate("anc.unlinkHint"), () =>
      unlinkAnchor(view, id),
    );
    unlink.dataset.act = "unlink";
    actions.append(unlink);
    return box;
  }

  ignoreEvent(): boolean {
    return true;
  }
}

/** The picture of a recognised image, above its text. */
class PictureWidget extends WidgetType {
  constructor(
    readonly anchorId: string,
    readonly dataUrl: string,
    readonly lang: string,
  ) {
    super();
  }

  eq(other: PictureWidget): boolean {
    return (
      other.anchorId === this.anchorId && other.dataUrl === this.dataUrl && other.lang === this.lang
    );
  }

  toDOM(view: EditorView): HTMLElement {
    const block = document.createElement("div");
    block.className = "img-block";
    block.dataset.anchor = this.anchorId;
    const wrap = document.createElement("div");
    wrap.className = "img-wrap";
    const picture = document.createElement("img");
    picture.src = this.dataUrl;
    picture.alt = "";
    picture.title = translate("anc.imgZoom");
    picture.addEventListener("load", () => view.requestMeasure());
    picture.addEventListener("click", () => zoomHandler?.(this.dataUrl));
    const id = this.anchorId;
    const remove = button(translate("anc.imgRemove"), translate("anc.imgRemoveHint"), () =>
      removeImageAnchor(view, id),
    );
    remove.className = "img-remove";
    wrap.append(picture);
    block.append(wrap, remove);
    return block;
  }

  ignoreEvent(): boolean {
    return false;
  }
}

interface ToolbarLook {
  anchorId: string;
  label: string;
  mode: "ref" | "img";
  outdated: boolean;
  /** A badge stands above the anchor, where the toolbar would go. */
  badged: boolean;
  top: boolean;
  inline: boolean;
  flash: boolean;
  lang: string;
}

/** The small toolbar over the hovered anchor; it also carries the warning of a refused edit. */
class ToolbarWidget extends WidgetType {
  constructor(readonly look: ToolbarLook) {
    super();
  }

  eq(other: ToolbarWidget): boolean {
    const a = this.look;
    const b = other.look;
    return (
      a.anchorId === b.anchorId &&
      a.label === b.label &&
      a.mode === b.mode &&
      a.outdated === b.outdated &&
      a.badged === b.badged &&
      a.top === b.top &&
      a.inline === b.inline &&
      a.flash === b.flash &&
      a.lang === b.lang
    );
  }

  toDOM(view: EditorView): HTMLElement {
    const { anchorId: id, mode, outdated, badged, top, inline, flash } = this.look;
    const bar = document.createElement("span");
    bar.className =
      "anc-tools" +
      (top ? " anc-tools-top" : inline ? " anc-tools-inline" : badged ? " anc-tools-badged" : "") +
      (flash ? " anc-flash" : "");
    bar.contentEditable = "false";
    bar.setAttribute("role", "toolbar");
    bar.dataset.anchor = id;
    const label = document.createElement("span");
    label.className = "anc-label";
    label.textContent = flash ? translate("anc.lockedShort") : this.look.label;
    if (flash) label.setAttribute("role", "alert");
    bar.append(label);
    const done = () => {
      view.dispatch({ effects: hoverAnchorEffect.of(null) });
      view.focus();
    };
    const act = (
      name: string,
      text: string,
      hint: string,
      run: () => void | Promise<void>,
      danger = false,
    ) => {
      const element = button(
        text,
        hint,
        () => {
          const result = run();
          if (result instanceof Promise) void result.then(done);
          else done();
        },
        danger ? "danger" : undefined,
      );
      element.dataset.act = name;
      bar.append(element);
    };
    if (mode === "ref") {
      if (outdated)
        act("update", translate("anc.update"), translate("anc.toolUpdateHint"), () =>
          updateAnchor(view, id),
        );
      act("unlink", translate("anc.unlink"), translate("anc.toolUnlinkHint"), () =>
        unlinkAnchor(view, id),
      );
      act(
        "remove",
        translate("anc.toolRemove"),
        translate("anc.toolRemoveHint"),
        () => removeLinkedText(view, id),
        true,
      );
    } else {
      act("imgRemove", translate("anc.toolImgRemove"), translate("anc.toolImgRemoveHint"), () =>
        removeImageAnchor(view, id),
      );
      act(
        "imgTextRemove",
        translate("anc.toolImgTextRemove"),
        translate("anc.toolImgTextRemoveHint"),
        () => removeLinkedText(view, id),
        true,
      );
    }
    return bar;
  }

  ignoreEvent(): boolean {
    return true;
  }
}

// ---- the marks of all anchors ------------------------------------------------------------------

/** Line marks, badges and pictures of every anchor that has a source or a stored picture. */
export function buildMarks(state: EditorState): DecorationSet {
  const doc = state.doc;
  const lang = currentLang();
  const out: Range<Decoration>[] = [];
  for (const anchor of anchorsOf(state)) {
    const picture = pictureFor(state, anchor.id);
    const ref = anchor.ref;
    if (!ref && picture === undefined) continue;
    const lineStart = doc.lineAt(anchor.from).from;
    if (picture !== undefined) {
      out.push(
        Decoration.widget({
          widget: new PictureWidget(anchor.id, picture, lang),
          block: true,
          side: -1,
        }).range(lineStart),
      );
    }
    if (!ref) {
      markLines(doc, anchor, "img-line", "img-part", translate("anc.imgText"), out);
      continue;
    }
    const status = refStatus(ref);
    const modified = doc.sliceString(anchor.from, anchor.to) !== ref.base;
    if (status !== "ok") {
      out.push(
        Decoration.widget({
          widget: new BadgeWidget(anchor.id, ref.kind, ref.title, status, modified, lang),
          block: true,
          side: -1,
        }).range(lineStart),
      );
    }
    const title = translate("anc.refTitle", { what: kindText(ref), title: ref.title });
    markLines(doc, anchor, `ref-line ${status}`, `ref-part ${status}`, title, out);
  }
  return Decoration.set(out, true);
}

const ANCHOR_EFFECTS: readonly StateEffectType<any>[] = [
  addAnchorEffect,
  removeAnchorEffect,
  setAnchorRangeEffect,
  setAnchorRefEffect,
  restorePictureEffect,
];

/** Whether a change of the text reaches an anchor's lines: its line start before it to just after it. */
function reachesAnchors(tr: Transaction): boolean {
  const doc = tr.startState.doc;
  return anchorsOf(tr.startState).some((a) =>
    touches(tr.changes, Math.max(0, doc.lineAt(a.from).from - 1), a.to + 1),
  );
}

function marksStale(tr: Transaction): boolean {
  if (tr.state.field(anchorRefreshField, false) !== tr.startState.field(anchorRefreshField, false))
    return true;
  if (tr.effects.some((effect) => ANCHOR_EFFECTS.some((type) => effect.is(type)))) return true;
  return tr.docChanged && reachesAnchors(tr);
}

export const anchorMarksField = StateField.define<DecorationSet>({
  create: buildMarks,
  update(marks, tr) {
    if (marksStale(tr)) return buildMarks(tr.state);
    return tr.docChanged ? marks.map(tr.changes) : marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// ---- the active anchor: box and toolbar --------------------------------------------------------

/** The hovered anchor while it exists, else the first one holding the cursor. */
export function activeAnchor(state: EditorState): Anchor | null {
  const anchors = anchorsOf(state);
  const hovered = state.field(hoveredAnchorField, false);
  if (hovered) {
    const found = anchors.find((a) => a.id === hovered);
    if (found) return found;
  }
  const head = state.selection.main.head;
  for (const a of anchors) {
    if (
      a.from <= head &&
      (head < a.to || (head === a.to && state.sliceDoc(a.to - 1, a.to) !== "\n"))
    )
      return a;
  }
  return null;
}

function boxClass(anchor: Anchor): string {
  if (!anchor.ref) return "anc-img";
  const status = refStatus(anchor.ref);
  return status === "outdated" ? "anc-warn" : status === "missing" ? "anc-missing" : "anc-ref";
}

function buildActive(state: EditorState): DecorationSet {
  const anchor = activeAnchor(state);
  if (!anchor) return Decoration.none;
  const doc = state.doc;
  const c = boxClass(anchor);
  const out: Range<Decoration>[] = [];
  eachLine(doc, anchor, (line, whole, first, last) => {
    const classes = [];
    if (whole)
      classes.push("anc-box", c, ...(first ? ["anc-top"] : []), ...(last ? ["anc-bottom"] : []));
    if (first) classes.push("anc-rel");
    if (classes.length > 0)
      out.push(Decoration.line({ class: classes.join(" ") }).range(line.from));
    if (!whole) {
      const from = Math.max(anchor.from, line.from);
      const to = Math.min(anchor.to, line.to);
      if (from < to) out.push(Decoration.mark({ class: `anc-inline ${c}` }).range(from, to));
    }
  });
  if (state.field(hoveredAnchorField, false) === anchor.id) {
    const firstLine = doc.lineAt(anchor.from);
    const lastLine = doc.lineAt(Math.max(anchor.from, anchor.to - 1));
    const status = anchor.ref ? refStatus(anchor.ref) : "ok";
    const look: ToolbarLook = {
      anchorId: anchor.id,
      label: anchor.ref
        ? translate("anc.label", { what: kindText(anchor.ref), title: anchor.ref.title })
        : translate("anc.imgTextShort"),
      mode: anchor.ref ? "ref" : "img",
      outdated: status === "outdated",
      badged: status !== "ok",
      top: firstLine.number === 1,
      inline: anchor.from > firstLine.from || anchor.to < lastLine.to,
      flash: state.field(flashAnchorField, false) === anchor.id,
      lang: currentLang(),
    };
    out.push(Decoration.widget({ widget: new ToolbarWidget(look), side: -1 }).range(anchor.from));
  }
  return Decoration.set(out, true);
}

export const activeAnchorField = StateField.define<DecorationSet>({
  create: buildActive,
  update(deco, tr) {
    const relevant =
      tr.docChanged ||
      tr.selection !== undefined ||
      tr.state.field(hoveredAnchorField, false) !==
        tr.startState.field(hoveredAnchorField, false) ||
      tr.state.field(flashAnchorField, false) !== tr.startState.field(flashAnchorField, false) ||
      tr.state.field(anchorRefreshField, false) !==
        tr.startState.field(anchorRefreshField, false) ||
      anchorsOf(tr.state) !== anchorsOf(tr.startState);
    return relevant ? buildActive(tr.state) : deco;
  },
  provide: (field) => EditorView.decorations.from(field),
});
