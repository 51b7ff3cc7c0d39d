// @vitest-environment jsdom
import { EditorView } from "@codemirror/view";
import { act, render } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { docStore, newTab } from "../store";
import { setUpAppPage } from "../testing/appPage";
import { treeNode } from "../testing/treeNodes";
import { App } from "./App";

// Counts what typing must leave alone: the tab strip (through its scroll bar) and the
// per-tab path lookups of the lists of tabs.
const seen = vi.hoisted(() => ({ strip: 0, paths: 0 }));
vi.mock("./TabScrollBar", async (importOriginal) => {
  const real = await importOriginal<typeof import("./TabScrollBar")>();
  return {
    ...real,
    TabScrollBar: (props: Parameters<typeof real.TabScrollBar>[0]) => {
      seen.strip++;
      return real.TabScrollBar(props);
    },
  };
});
vi.mock("../store/queries", async (importOriginal) => {
  const real = await importOriginal<typeof import("../store/queries")>();
  return {
    ...real,
    nodePath: (...args: Parameters<typeof real.nodePath>) => {
      seen.paths++;
      return real.nodePath(...args);
    },
  };
});

setUpAppPage();

it("typing into a tab redraws neither the tab strip nor the paths of the other tabs", async () => {
  render(<App />);
  await act(() => new Promise((r) => setTimeout(r, 0)));
  const tabs = Array.from({ length: 60 }, (_, k) =>
    newTab({
      id: `t${k}`,
      title: `Prompt ${k}`,
      content: `text ${k}`,
      nodeId: k % 2 ? `n${k}` : undefined,
    }),
  );
  const nodes = [
    treeNode("p", null, "project"),
    ...tabs.filter((t) => t.nodeId).map((t) => treeNode(t.nodeId!, "p", "prompt", { tabId: t.id })),
  ];
  act(() => docStore.setState({ tabs, nodes, activeId: "t1" }));
  expect(document.querySelector(`.tab[data-tab="t3"] .tab-title`)?.getAttribute("title")).toBe(
    "p / Prompt 3",
  );
  const view = EditorView.findFromDOM(document.querySelector<HTMLElement>(".cm-editor")!)!;
  const before = { ...seen };
  for (const key of "abc")
    act(() => view.dispatch({ changes: { from: 0, insert: key }, userEvent: "input.type" }));
  expect(docStore.getState().tabs[1].content).toBe("cbatext 1");
  expect(seen).toEqual(before);
  // A new title still reaches the strip.
  act(() => docStore.getState().updateTab("t3", { title: "Renamed" }));
  expect(document.querySelector(`.tab[data-tab="t3"] .tab-title`)?.textContent).toBe("Renamed");
  expect(document.querySelector(`.tab[data-tab="t3"] .tab-title`)?.getAttribute("title")).toBe(
    "p / Renamed",
  );
});
