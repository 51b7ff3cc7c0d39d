// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { langStore } from "../i18n/langStore";
import { docStore, type LibraryItem } from "../store";
import { docFixture, item, link, tab } from "../testing/docFixture";
import { BlockEditDialog } from "./BlockEditDialog";

beforeAll(() => langStore.setState({ lang: "de" }));
afterEach(cleanup);

const block = item("b1", {
  title: "Rolle",
  content: "drei",
  version: 3,
  history: [
    { v: 2, title: "Rolle", content: "zwei", at: 2 },
    { v: 1, title: "Rolle", content: "zwei", at: 1 },
  ],
});

beforeEach(() =>
  docStore.setState({
    ...docFixture(),
    library: [block],
    tabs: [
      tab("cur", { title: "Zeta", anchors: [link("a1", "b1", "3")] }),
      tab("two", { title: "Beta", anchors: [link("a2", "b1", "3"), link("a3", "b1", "2")] }),
      tab("ign", { title: "Alpha", anchors: [{ ...link("a4", "b1", "2") }] }),
      tab("none", { title: "Leer" }),
    ],
    activeId: "cur",
  }),
);

function open(target: LibraryItem = block) {
  const onSave = vi.fn();
  const onClose = vi.fn();
  const applyToUses = vi.fn();
  render(
    <BlockEditDialog item={target} onSave={onSave} onClose={onClose} applyToUses={applyToUses} />,
  );
  return { onSave, onClose, applyToUses };
}

const textField = () => document.querySelector<HTMLTextAreaElement>('[data-edit="text"]')!;

describe("BlockEditDialog", () => {
  it("lists each prompt once, outdated first, at its lowest linked version", () => {
    const { applyToUses } = open();
    fireEvent.click(screen.getByRole("button", { name: "Verwendet in 3 Prompts" }));
    const rows = [...document.querySelectorAll<HTMLElement>(".use-row")];
    expect(rows.map((r) => [r.dataset.use, r.dataset.state])).toEqual([
      ["ign", "outdated"],
      ["two", "outdated"],
      ["cur", "current"],
    ]);
    expect(rows[1].textContent).toContain("v2 · veraltet (aktuell: v3)");
    fireEvent.click(within(rows[1]).getByRole("button", { name: "Aktualisieren" }));
    expect(applyToUses).toHaveBeenCalledWith("two", "b1", "update");
  });

  it("locks the use list while the text differs from the saved one", () => {
    open();
    fireEvent.click(screen.getByRole("button", { name: "Verwendet in 3 Prompts" }));
    const openButton = () => within(document.querySelector(".use-row")!).getAllByRole("button")[0];
    fireEvent.change(textField(), { target: { value: "vier" } });
    expect((openButton() as HTMLButtonElement).disabled).toBe(true);
    expect(openButton().title).toBe("Erst speichern oder verwerfen, dann den Prompt öffnen");
    expect(document.querySelector('[data-edit="changed"]')!.textContent).toContain("(v4)");
    expect(document.querySelector('[data-edit="affects"]')!.textContent).toBe(
      "Betrifft: Alpha, Beta, Zeta",
    );
    fireEvent.change(textField(), { target: { value: "drei" } });
    expect((openButton() as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows each history entry against the next newer text and takes it back into the field", () => {
    const { onSave } = open();
    fireEvent.click(screen.getByRole("button", { name: "Verlauf anzeigen (2)" }));
    fireEvent.click(document.querySelector('[data-hist="2"]')!);
    expect(document.querySelector(".hist-detail")!.textContent).toContain(
      "Änderung von dieser Version zu Version 3",
    );
    fireEvent.click(document.querySelector('[data-hist="1"]')!);
    expect(document.querySelectorAll(".hist-detail")).toHaveLength(1);
    expect(document.querySelector(".hist-detail")!.textContent).toContain(
      "Der Text ist gleich wie in der Folgeversion.",
    );
    fireEvent.click(screen.getByRole("button", { name: "In Textfeld übernehmen" }));
    expect(textField().value).toBe("zwei");
    expect(screen.getByText(/Text von Version 1 übernommen/)).toBeTruthy();
    expect(screen.getByText("Es werden die letzten 100 Versionen aufgehoben.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
    expect(onSave).toHaveBeenCalledWith("Rolle", "zwei");
  });

  it("saves the trimmed name, never an empty one; a template has no uses", () => {
    const template = item("tp", { kind: "template", title: "T", content: "x" });
    const { onSave, onClose } = open(template);
    expect(screen.getByText("In keinem Prompt verwendet")).toBeTruthy();
    const name = document.querySelector<HTMLInputElement>('[data-edit="name"]')!;
    fireEvent.change(name, { target: { value: "   " } });
    fireEvent.submit(name.form!);
    expect(onSave).not.toHaveBeenCalled();
    fireEvent.change(name, { target: { value: "  Neu " } });
    fireEvent.submit(name.form!);
    expect(onSave).toHaveBeenCalledWith("Neu", "x");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });
});
