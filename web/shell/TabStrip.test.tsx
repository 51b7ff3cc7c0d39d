// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { langStore } from "../i18n/langStore";
import { newTab } from "../store";
import { treeNode } from "../testing/treeNodes";
import { PromptDialog } from "./promptText";
import { TabStrip, type TabStripProps } from "./TabStrip";

beforeAll(() => langStore.setState({ lang: "en" }));
afterEach(cleanup);

const tabs = [
  newTab({ id: "a", title: "Loose", content: "" }),
  newTab({ id: "b", title: "Filed", content: "", nodeId: "n2" }),
];
const nodes = [
  treeNode("n1", null, "project", { name: "Work" }),
  treeNode("n2", "n1", "prompt", { tabId: "b" }),
];

function setup(patch: Partial<TabStripProps> = {}) {
  const props: TabStripProps = {
    tabs,
    nodes,
    activeId: "a",
    sideOpen: true,
    panelOpen: false,
    savedNote: false,
    saveFailed: false,
    menu: null,
    setActive: vi.fn(),
    rename: vi.fn(),
    closeTab: vi.fn(),
    addTab: vi.fn(),
    toggleSidebar: vi.fn(),
    togglePanel: vi.fn(),
    ...patch,
  };
  const view = render(
    <>
      <PromptDialog />
      <TabStrip {...props} />
    </>,
  );
  return { props, view };
}

const tab = (id: string) => document.querySelector<HTMLElement>(`.tab[data-tab="${id}"]`)!;

describe("tab strip", () => {
  it("shows the tabs, the path of a filed one and the toggles' state", () => {
    setup({ savedNote: true });
    expect([...document.querySelectorAll(".tab")].map((t) => t.className)).toEqual([
      "tab active",
      "tab",
    ]);
    expect(tab("a").querySelector(".tab-title")!.hasAttribute("title")).toBe(false);
    expect(tab("b").querySelector(".tab-title")!.getAttribute("title")).toBe("Work / Filed");
    const [side, panel] = document.querySelectorAll(".side-toggle");
    expect([side.getAttribute("aria-pressed"), side.getAttribute("title")]).toEqual([
      "true",
      "Collapse sidebar (Ctrl+B)",
    ]);
    expect([panel.getAttribute("aria-pressed"), panel.getAttribute("title")]).toEqual([
      "false",
      "Expand variables & result (Ctrl+Shift+B)",
    ]);
    expect(screen.getByRole("status").dataset.note).toBe("saved");
    expect(document.querySelector(".add")!.getAttribute("title")).toBe("New tab (Ctrl+T)");
  });

  it("activates on click; × closes without activating", () => {
    const { props } = setup();
    fireEvent.click(tab("b"));
    expect(props.setActive).toHaveBeenCalledWith("b");
    fireEvent.click(tab("a").querySelector("button")!);
    expect(props.closeTab).toHaveBeenCalledWith("a");
    expect(props.setActive).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["  New name  ", ["b", "New name"]],
    ["   ", null],
  ])("a double click asks for the name; %j stores %j", async (answer, stored) => {
    const { props } = setup();
    fireEvent.doubleClick(tab("b"));
    const input = (await screen.findByLabelText("Tab name:")) as HTMLInputElement;
    expect(input.value).toBe("Filed");
    fireEvent.change(input, { target: { value: answer } });
    await act(async () => {
      fireEvent.submit(input.form!);
    });
    if (stored) expect(props.rename).toHaveBeenCalledWith(...stored);
    else expect(props.rename).not.toHaveBeenCalled();
  });

  it("scrolls the active tab into view when it changes", () => {
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push((this as HTMLElement).dataset.tab ?? "");
    };
    const { props, view } = setup();
    view.rerender(
      <>
        <PromptDialog />
        <TabStrip {...props} activeId="b" />
      </>,
    );
    expect(scrolled).toEqual(["a", "b"]);
  });
});

describe("tab strip notes", () => {
  const note = () => {
    const shown = document.querySelector<HTMLElement>(".saved-note");
    return shown && [shown.dataset.note, shown.getAttribute("role"), shown.textContent];
  };
  it.each([
    ["nothing to say", { savedNote: false, saveFailed: false }, null],
    ["a save", { savedNote: true, saveFailed: false }, ["saved", "status", "Saved automatically"]],
    [
      "a failing save, which wins over the saved note",
      { savedNote: true, saveFailed: true },
      ["failed", "alert", "Saving failed – your changes could not be written."],
    ],
  ])("%s", (_label, patch, expected) => {
    setup(patch);
    expect(note()).toEqual(expected);
  });
});
