// Page side of the keystroke benchmark: a bare editor and the prompt editor with its result
// panel, both holding a 2 MB prompt with 300 variables. The driver types into one of them;
// each key event's time to the next painted frame is recorded here.
import { defaultHighlightStyle, syntaxHighlighting, syntaxTree } from "@codemirror/language";
import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { basicFeatures, LiveCompartments, markdownMode } from "../../web/editor/setup";
import { createRoot } from "react-dom/client";
import { useState, useSyncExternalStore } from "react";
import { PromptEditor } from "../../web/editor/PromptEditor";
import { ResultPanel } from "../../web/editor/ResultPanel";
import { editorSchemeFor } from "../../web/editor/schemes";
import { defaultEditorSettings } from "../../web/editor/settings";

/** Paragraphs, lists and a fenced block now and then, with 300 variables spread over it. */
function promptText(): string {
  const blocks: string[] = [];
  let size = 0;
  for (let k = 0; size < 2 * 1024 * 1024; k++) {
    const v = (n: number) => `{{var${(k * 7 + n) % 300}}}`;
    const block =
      k % 10 === 9
        ? "```js\nconst value = compute(" + k + ");\nconsole.log(value);\n```"
        : k % 3 === 2
          ? `- item ${k}: use ${v(0)} here\n- and ${v(1)} there\n- a third point`
          : `Paragraph ${k} of a long prompt with **some** Markdown, ${v(2)} and plain words.\n` +
            `It goes on for a second line with {{ var${k % 300} }} and more text to read.\n` +
            "A third line closes the paragraph.";
    blocks.push(block);
    size += block.length + 2;
  }
  return blocks.join("\n\n");
}

const text = promptText();
const vars: Record<string, string> = {};
for (let k = 0; k < 300; k += 2) vars[`var${k}`] = `value ${k}`;

// A tiny store standing in for the document store: the editor writes, the panel reads.
function createTabStore() {
  let tab = { id: "bench", content: text, vars };
  const listeners = new Set<() => void>();
  return {
    get: () => tab,
    subscribe: (listener: () => void) => (
      listeners.add(listener),
      () => listeners.delete(listener)
    ),
    update(content: string) {
      tab = { ...tab, content };
      listeners.forEach((listener) => listener());
    },
  };
}
const t = (key: string, values?: Readonly<Record<string, string | number>>) =>
  key + (values ? JSON.stringify(values) : "");

function Full({ panel }: { panel: boolean }) {
  const [store] = useState(createTabStore);
  const current = useSyncExternalStore(store.subscribe, store.get);
  return (
    <>
      <div className="editor">
        <PromptEditor
          tabId={current.id}
          content={current.content}
          rev={0}
          settings={defaultEditorSettings}
          scheme={editorSchemeFor("dark", defaultEditorSettings)[1]}
          placeholder="…"
          onChange={(_id, content) => store.update(content)}
          onView={(view) => (views[panel ? "full" : "editor"] = view)}
        />
      </div>
      {panel && (
        <ResultPanel
          tab={current}
          lang="de"
          t={t}
          open
          busy={0}
          copied={false}
          onSetVar={() => {}}
          onCopy={() => {}}
          onExport={() => {}}
          onOpen={() => {}}
        />
      )}
    </>
  );
}

const views: { bare?: EditorView; full?: EditorView; editor?: EditorView } = {};
const root = document.getElementById("root")!;
const barePane = Object.assign(document.createElement("div"), { className: "pane" });
const fullPane = Object.assign(document.createElement("div"), { className: "pane" });
const bareHost = Object.assign(document.createElement("div"), { className: "editor" });
barePane.append(bareHost);
const editorPane = Object.assign(document.createElement("div"), { className: "pane" });
root.append(barePane, fullPane, editorPane);
views.bare = new EditorView({ doc: text, parent: bareHost });
// Probes: plain editors with parts of the prompt editor's configuration.
const probes: Record<string, () => Extension> = {
  md: () => markdownMode(),
  mdNoCode: () => markdown({ base: markdownLanguage }),
  basic: () => basicFeatures(),
  gutter: () => LiveCompartments.gutter(true),
  wrap: () => LiveCompartments.wrapping(true),
  scheme: () => editorSchemeFor("dark", defaultEditorSettings)[1],
  mdWrap: () => [markdownMode(), LiveCompartments.wrapping(true)],
  mdGutter: () => [markdownMode(), LiveCompartments.gutter(true)],
  mdBasic: () => [markdownMode(), basicFeatures()],
  mdHighlight: () => [markdownMode(), syntaxHighlighting(defaultHighlightStyle)],
  mdBasicWrap: () => [markdownMode(), basicFeatures(), LiveCompartments.wrapping(true)],
  mdBasicGutter: () => [markdownMode(), basicFeatures(), LiveCompartments.gutter(true)],
  mdBasicScheme: () => [
    markdownMode(),
    basicFeatures(),
    editorSchemeFor("dark", defaultEditorSettings)[1],
  ],
  wrapGutter: () => [LiveCompartments.wrapping(true), LiveCompartments.gutter(true)],
  mdWrapGutter: () => [
    markdownMode(),
    LiveCompartments.wrapping(true),
    LiveCompartments.gutter(true),
  ],
  noScheme: () => [
    markdownMode(),
    LiveCompartments.wrapping(true),
    basicFeatures(),
    LiveCompartments.gutter(true),
  ],
  noWrap: () => [
    markdownMode(),
    basicFeatures(),
    LiveCompartments.gutter(true),
    editorSchemeFor("dark", defaultEditorSettings)[1],
  ],
  noGutter: () => [
    markdownMode(),
    LiveCompartments.wrapping(true),
    basicFeatures(),
    editorSchemeFor("dark", defaultEditorSettings)[1],
  ],
  // The prompt editor's whole configuration, without the wrapper, the store and the panel.
  configured: () => [
    markdownMode(),
    LiveCompartments.wrapping(true),
    basicFeatures(),
    LiveCompartments.gutter(true),
    editorSchemeFor("dark", defaultEditorSettings)[1],
  ],
};
// The prompt editor's bounded height, as its wrapper sets it.
const frameTheme = EditorView.theme({
  "&": { height: "100%", fontSize: "var(--editor-size, 14px)" },
  ".cm-scroller": {
    overflow: "auto",
    fontFamily: "var(--editor-font, monospace)",
    lineHeight: "var(--editor-lh, 1.4)",
  },
});
probes.configuredFrame = () => [probes.configured(), frameTheme];
probes.bareFrame = () => frameTheme;
const probePanes: Record<string, HTMLElement> = {};
for (const [name, extension] of Object.entries(probes)) {
  const pane = Object.assign(document.createElement("div"), { className: "pane" });
  const host = Object.assign(document.createElement("div"), { className: "editor" });
  pane.append(host);
  root.append(pane);
  probePanes[name] = pane;
  (views as Record<string, EditorView>)[name] = new EditorView({
    doc: text,
    parent: host,
    extensions: extension(),
  });
}
createRoot(fullPane).render(<Full panel />);
createRoot(editorPane).render(<Full panel={false} />);

let samples: number[] = [];
document.addEventListener(
  "keydown",
  () => {
    const start = performance.now();
    // The frame after this key's work is drawn; a message posted from its animation-frame
    // callback runs once that frame has been handed to the compositor.
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => samples.push(performance.now() - start);
      channel.port2.postMessage(null);
    });
  },
  true,
);

declare global {
  interface Window {
    kvBench: {
      show(which: string): void;
      take(): number[];
      ready(): boolean;
      cost(which: string): Promise<number>;
      split(which: string): Promise<string>;
    };
  }
}

window.kvBench = {
  show(which) {
    barePane.classList.toggle("on", which === "bare");
    fullPane.classList.toggle("on", which === "full");
    editorPane.classList.toggle("on", which === "editor");
    for (const [name, pane] of Object.entries(probePanes))
      pane.classList.toggle("on", which === name);
    const view = (views as Record<string, EditorView>)[which];
    view.dispatch({
      selection: { anchor: Math.floor(view.state.doc.length / 2) },
      scrollIntoView: true,
    });
    view.focus();
    samples = [];
  },
  take() {
    const taken = samples;
    samples = [];
    return taken;
  },
  /** Average cost of one typed character: the change, the store's render, the layout. */
  async cost(which) {
    window.kvBench.show(which);
    const view = (views as Record<string, EditorView>)[which];
    await new Promise((resolve) => setTimeout(resolve, 300));
    const runs = 30;
    const start = performance.now();
    for (let k = 0; k < runs; k++) {
      const at = view.state.selection.main.head;
      view.dispatch({
        changes: { from: at, insert: "x" },
        selection: { anchor: at + 1 },
        userEvent: "input.type",
      });
      await Promise.resolve();
      void document.body.offsetHeight;
      view.coordsAtPos(at);
    }
    return (performance.now() - start) / runs;
  },
  /** The cost of one typed character split into the change, the renders after it and the layout. */
  async split(which) {
    window.kvBench.show(which);
    const view = (views as Record<string, EditorView>)[which];
    await new Promise((resolve) => setTimeout(resolve, 300));
    // A pane without its own scroller scrolls its host, as typing into it would.
    const host = view.dom.parentElement!;
    host.scrollTop = view.lineBlockAt(view.state.selection.main.head).top - 300;
    await new Promise((resolve) => setTimeout(resolve, 300));
    host.scrollTop = view.lineBlockAt(view.state.selection.main.head).top - 300;
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const runs = 30;
    const sum = [0, 0, 0, 0, 0, 0];
    const before = `tree ${syntaxTree(view.state).length} vp ${view.viewport.from}-${view.viewport.to} doc ${view.state.doc.length}`;
    for (let k = 0; k < runs; k++) {
      const at = view.state.selection.main.head;
      const t0 = performance.now();
      const tr = view.state.update({
        changes: { from: at, insert: "x" },
        selection: { anchor: at + 1 },
        userEvent: "input.type",
      });
      void tr.state;
      const tState = performance.now();
      view.dispatch(tr);
      const t1 = performance.now();
      sum[5] += tState - t0;
      await Promise.resolve();
      const t2 = performance.now();
      void document.body.offsetHeight;
      const t3 = performance.now();
      view.coordsAtPos(at);
      const t4 = performance.now();
      sum[0] += t1 - t0;
      sum[1] += t2 - t1;
      sum[2] += t3 - t2;
      sum[3] += t4 - t3;
      await new Promise((resolve) => requestAnimationFrame(resolve));
      await new Promise((resolve) => setTimeout(resolve, 0));
      sum[4] += performance.now() - t4;
    }
    return (
      before +
      " | after tree " +
      syntaxTree(view.state).length +
      " | " +
      ["change", "renders", "layout", "coords", "frame", "state"]
        .map((name, k) => `${name} ${(sum[k] / runs).toFixed(2)}`)
        .join(", ")
    );
  },
  ready: () => !!views.bare && !!views.full && !!views.editor,
};
