// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { langStore } from "../i18n/langStore";
import { docStore, type LibraryItem } from "../store";
import { docFixture, item, link, tab } from "../testing/docFixture";
import { BlockUseDialog } from "./BlockUseDialog";
import { LibraryPanel } from "./LibraryPanel";

beforeAll(() => langStore.setState({ lang: "de" }));
afterEach(cleanup);
beforeEach(() => docStore.setState(docFixture()));

function renderPanel(activeProjectId: string | null = null) {
  const onUse = vi.fn<(item: LibraryItem) => void>();
  const onEdit = vi.fn<(item: LibraryItem) => void>();
  const view = render(
    <>
      <BlockUseDialog />
      <LibraryPanel activeProjectId={activeProjectId} onUse={onUse} onEdit={onEdit} />
    </>,
  );
  return { ...view, onUse, onEdit };
}

const row = (id: string) => document.querySelector<HTMLElement>(`.lib-row[data-item="${id}"]`);
const listed = () =>
  [...document.querySelectorAll<HTMLElement>(".lib-row")].map((r) => r.dataset.item);

function paste(target: Element, text: string): boolean {
  const event = new Event("paste", { bubbles: true, cancelable: true });
  Object.assign(event, { clipboardData: { getData: () => text } });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("LibraryPanel", () => {
  it("a paste holding a block code opens the import dialog and leaves the search alone", () => {
    renderPanel();
    const search = document.querySelector(".lib-search")!;
    expect(paste(search, "KVL1.abc only a pack")).toBe(false);
    expect(document.querySelector('[data-dialog="import"]')).toBeNull();
    let taken = false;
    act(() => {
      taken = paste(search, "schau: KVS1.abc");
    });
    expect(taken).toBe(true);
    expect((search as HTMLInputElement).value).toBe("");
    const area = document.querySelector<HTMLTextAreaElement>(".import-text")!;
    expect(area.value).toBe("schau: KVS1.abc");
    // Inside the open dialog a paste is the text area's own.
    expect(paste(area, "KVS1.xyz")).toBe(false);
  });

  it("deleting a block only a closed tab links shows that prompt, whose button reopens it", () => {
    docStore.setState({
      tabs: [
        ...docFixture().tabs.filter((t) => t.id !== "t4"),
        tab("t9", { title: "Alt", open: false, closedAt: 1, anchors: [link("a9", "b2", "1")] }),
      ],
    });
    renderPanel("P");
    fireEvent.click(within(row("b2")!).getByRole("button", { name: "Löschen" }));
    expect(docStore.getState().library.map((i) => i.id)).toContain("b2");
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain(
      "„b2“ steckt in einem Prompt und kann nicht gelöscht werden.",
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "Alt" }));
    expect(docStore.getState().activeId).toBe("t9");
    expect(docStore.getState().tabs.find((t) => t.id === "t9")?.open).not.toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
    // A block no prompt links goes at once, and so does a template.
    act(() =>
      docStore.setState({
        library: [...docStore.getState().library, item("tp", { kind: "template" })],
      }),
    );
    fireEvent.click(within(row("tp")!).getByRole("button", { name: "Löschen" }));
    expect(docStore.getState().library.map((i) => i.id)).not.toContain("tp");
  });

  it("marks rows of items no prompt links; a click uses the item", () => {
    const { onUse } = renderPanel("P");
    expect(row("b1")!.classList.contains("unused")).toBe(false);
    expect(row("b2")!.classList.contains("unused")).toBe(true);
    fireEvent.click(row("b2")!.querySelector(".lib-main")!);
    expect(onUse).toHaveBeenCalledWith(docStore.getState().library[1]);
  });

  it("a row limited away by its own organise menu stays until the menu closes", () => {
    renderPanel(null);
    expect(listed()).toEqual(["b1"]);
    const organize = within(row("b1")!).getByRole("button", { name: "Ordner und Projekte" });
    fireEvent.click(organize);
    const menu = row("b1")!.querySelector(".org-menu")!;
    fireEvent.click(menu.querySelector('[data-project="Q"]')!);
    expect(docStore.getState().library[0].projectIds).toEqual(["Q"]);
    // A project toggle leaves the menu open, and the row listed.
    expect(row("b1")!.querySelector(".org-menu")).not.toBeNull();
    // A press on its own button closes the menu and does not open it again.
    fireEvent.mouseDown(organize);
    fireEvent.click(organize);
    expect(document.querySelector(".org-menu")).toBeNull();
    expect(listed()).toEqual([]);
    expect(screen.getByText("Nichts gefunden.")).toBeTruthy();
  });

  it("the organise menu's folder choice moves the item to the end and closes; Escape closes too", () => {
    renderPanel("P");
    fireEvent.click(within(row("b1")!).getByRole("button", { name: "Ordner und Projekte" }));
    fireEvent.click(row("b1")!.querySelector('.org-menu [data-folder="f1"]')!);
    expect(docStore.getState().library.map((i) => [i.id, i.folderId])).toEqual([
      ["b2", undefined],
      ["b3", "f1"],
      ["b1", "f1"],
    ]);
    expect(document.querySelector(".org-menu")).toBeNull();
    fireEvent.click(within(row("b2")!).getByRole("button", { name: "Teilen" }));
    expect(row("b2")!.classList.contains("menu-open")).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(document.querySelector(".lib-row .menu")).toBeNull();
  });
});
