// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { deflateRawSync } from "node:zlib";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { langStore } from "../i18n/langStore";
import { docStore } from "../store";
import { docFixture, item } from "../testing/docFixture";
import { ImportDialog } from "./ImportDialog";

beforeAll(() => langStore.setState({ lang: "de" }));
afterEach(cleanup);
beforeEach(() => docStore.setState({ ...docFixture(), libFolders: [], nodes: [] }));

const code = (prefix: string, value: unknown) =>
  prefix + deflateRawSync(JSON.stringify(value)).toString("base64url");
const payload = (id: string, content: string) => ({
  v: 1,
  kind: "snippet",
  id,
  title: `Titel ${id}`,
  content,
  version: 7,
});

function open(text: string) {
  const onDone = vi.fn();
  const onClose = vi.fn();
  render(<ImportDialog text={text} onDone={onDone} onClose={onClose} />);
  return { onDone, onClose };
}

describe("ImportDialog", () => {
  it("imports a new block at version 1 and offers nothing for the same text again", async () => {
    const text = `Hallo\n${code("KVS1.", payload("shared-0001", "Inhalt"))}\nGruß`;
    const { onDone } = open(text);
    await waitFor(() => expect(document.querySelector('[data-state="new"]')).not.toBeNull());
    expect(document.querySelector(".import-head")!.textContent).toContain("Baustein · Version 7");
    fireEvent.click(screen.getByRole("button", { name: "Importieren" }));
    expect(onDone).toHaveBeenCalledWith("„Titel shared-0001“ importiert.");
    const added = docStore.getState().library.at(-1)!;
    expect(added).toMatchObject({ version: 1, origin: "shared-0001", content: "Inhalt" });
    cleanup();
    open(text);
    await waitFor(() => expect(document.querySelector('[data-state="same"]')).not.toBeNull());
    expect(screen.queryByRole("button", { name: "Importieren" })).toBeNull();
  });

  it("keeps a changed block as a copy with the copy title", async () => {
    docStore.setState({ library: [item("local-01", { origin: "shared-0002", content: "alt" })] });
    const { onDone } = open(code("KVS1.", payload("shared-0002", "neu")));
    await waitFor(() => expect(document.querySelector('[data-state="changed"]')).not.toBeNull());
    expect(document.querySelector(".diff-line.add")!.textContent).toContain("neu");
    fireEvent.click(screen.getByRole("button", { name: "Als Kopie behalten" }));
    expect(onDone).toHaveBeenCalledWith("„Titel shared-0002 (Kopie)“ importiert.");
    expect(docStore.getState().library.map((i) => i.content)).toEqual(["alt", "neu"]);
  });

  it("a pack with nothing to do disables its import; the switches count", async () => {
    docStore.setState({ library: [item("l1", { origin: "shared-0003", content: "gleich" })] });
    const pack = {
      v: 1,
      id: "pack-0001",
      title: "Paket",
      items: [payload("shared-0003", "gleich")],
    };
    open(code("KVL1.", pack));
    await waitFor(() => expect(document.querySelector('[data-state="pack"]')).not.toBeNull());
    expect(screen.getByText("unverändert")).toBeTruthy();
    expect(screen.getByText("Dieses Paket ist schon vollständig vorhanden.")).toBeTruthy();
    const run = screen.getByRole("button", { name: "Paket importieren" }) as HTMLButtonElement;
    expect(run.disabled).toBe(true);
    cleanup();
    open(
      code("KVL1.", {
        ...pack,
        items: [payload("shared-0003", "anders")],
        prompts: [{ title: "P", content: "" }],
      }),
    );
    await waitFor(() => expect(document.querySelector('[data-state="pack"]')).not.toBeNull());
    const button = () =>
      screen.getByRole("button", { name: "Paket importieren" }) as HTMLButtonElement;
    expect(button().disabled).toBe(false);
    fireEvent.click(document.querySelector('[data-import="update"]')!);
    fireEvent.click(document.querySelector('[data-import="prompts"]')!);
    expect(button().disabled).toBe(true);
  });

  it("reports the problem of the current text only", async () => {
    open("");
    const area = document.querySelector<HTMLTextAreaElement>(".import-text")!;
    fireEvent.change(area, { target: { value: "kein Code" } });
    await waitFor(() => expect(document.querySelector('[data-problem="noCode"]')).not.toBeNull());
    // The pack prefix with code characters decides: a valid block code after it is not used.
    fireEvent.change(area, {
      target: { value: `KVL1.abcd\n\n${code("KVS1.", payload("shared-0004", "x"))}` },
    });
    fireEvent.change(area, { target: { value: "   " } });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(document.querySelector("[data-problem]")).toBeNull();
    fireEvent.change(area, {
      target: { value: `KVL1.abcd\n\n${code("KVS1.", payload("shared-0004", "x"))}` },
    });
    await waitFor(() => expect(document.querySelector('[data-problem="invalid"]')).not.toBeNull());
    expect(document.querySelector(".import-preview")).toBeNull();
  });
});
