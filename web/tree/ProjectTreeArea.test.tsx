// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bridge } from "../bridge/bridge";
import { langStore } from "../i18n/langStore";
import { docStore, newTab, type Tab } from "../store";
import { treeNode } from "../testing/treeNodes";
import { Explorer, ProjectTree } from "./ProjectTreeArea";

const loose = (n: number) =>
  Array.from({ length: n }, (_, i) => newTab({ id: `l${i}`, title: `Loose ${i}`, content: "x" }));

function seed(tabs: Tab[], nodes = [treeNode("P", null, "project")], activeId = tabs[0].id) {
  docStore.setState({ tabs, nodes, activeId, images: {}, library: [], ready: true });
}

beforeEach(() => langStore.setState({ lang: "en" }));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the loose prompts", () => {
  it.each([
    [5, false],
    [6, true],
  ])("%i of them show the search field: %s", (n, shown) => {
    seed(loose(n));
    const { container } = render(<Explorer />);
    expect(!!container.querySelector(".loose .search")).toBe(shown);
    expect(container.querySelectorAll('[data-loose="row"]')).toHaveLength(n);
  });

  it("offer filing only once a project exists", () => {
    seed(loose(1), []);
    const { container } = render(<Explorer />);
    expect(container.querySelector('[data-loose="file"]')).toBeNull();
    act(() => void docStore.getState().addProject("P"));
    expect(container.querySelector('[data-loose="file"]')).not.toBeNull();
  });

  it("delete after the question, and not when the box cannot be shown", async () => {
    seed([...loose(2), newTab({ id: "keep", content: "" })]);
    const ask = vi.spyOn(bridge, "ask").mockRejectedValueOnce(new Error("no box"));
    const { container } = render(<Explorer />);
    const remove = () =>
      fireEvent.click(
        container.querySelector('[data-loose="row"] button[title="Delete permanently"]')!,
      );
    await act(async () => remove());
    expect(docStore.getState().tabs).toHaveLength(3);
    ask.mockResolvedValueOnce(true);
    await act(async () => remove());
    expect(ask).toHaveBeenLastCalledWith(
      "Delete “Loose 0” permanently?\n\nThis cannot be undone.",
      { title: "Delete prompt", kind: "warning", okLabel: "Delete", cancelLabel: "Cancel" },
    );
    expect(docStore.getState().tabs.map((t) => t.id)).toEqual(["l1", "keep"]);
  });
});

describe("the tree", () => {
  const filed = () => [
    newTab({ id: "t1", title: "Filed", content: "a", nodeId: "n1" }),
    newTab({ id: "t2", title: "Loose", content: "b" }),
  ];
  const nodes = [treeNode("P", null, "project"), treeNode("n1", "P", "prompt", { tabId: "t1" })];

  it("offers the active tab for filing only while it is loose", () => {
    seed(filed(), nodes, "t2");
    const { container } = render(<ProjectTree />);
    const items = () => {
      fireEvent.click(container.querySelector('.tree-row.project button[title="Add"]')!);
      const texts = [...container.querySelectorAll(".tree-menu [role=menuitem]")].map(
        (b) => b.textContent,
      );
      fireEvent.keyDown(document, { key: "Escape" });
      return texts;
    };
    expect(items()).toEqual(["New prompt…", "New folder…", "Put current tab here"]);
    act(() => docStore.getState().setActive("t1"));
    expect(container.querySelector(".tree-row.prompt")!.className).toContain("active");
    expect(items()).toEqual(["New prompt…", "New folder…"]);
  });

  it("is not drawn again while a prompt is typed into", () => {
    seed(filed(), nodes);
    const renders = vi.fn();
    render(
      <Profiler id="tree" onRender={renders}>
        <ProjectTree />
      </Profiler>,
    );
    const drawn = renders.mock.calls.length;
    act(() => docStore.getState().updateTab("t1", { content: "typed" }));
    act(() => docStore.getState().updateTab("t2", { content: "typed too" }));
    expect(renders.mock.calls.length).toBe(drawn);
    act(() => docStore.getState().updateTab("t1", { title: "Renamed" }));
    expect(renders.mock.calls.length).toBeGreaterThan(drawn);
  });
});
