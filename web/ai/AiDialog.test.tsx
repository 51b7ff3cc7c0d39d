// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AiEvent } from "../bridge/bridge";
import { langStore } from "../i18n/langStore";
import { MemoryStorage } from "../testing/memoryStorage";
import { AiDialog, type AiDialogServices } from "./AiDialog";
import { buildAiSource, presetInstructions } from "./protect";
import { createAiSettingsStore } from "./settings";

const ref = { kind: "block" as const, srcId: "b", title: "Role", rev: "2", base: "" };
const DOC = "Hi BLOCK {{name}}";
function sourceOf(text: string) {
  const built = buildAiSource(text, 0, text.length, [], { block: "B", tab: "T", image: "I" });
  if (!built.ok) throw new Error("refused");
  return built.source;
}
const source = (() => {
  const built = buildAiSource(DOC, 0, DOC.length, [{ id: "a", from: 3, to: 8, ref }], {
    block: "Block",
    tab: "Tab",
    image: "Image",
  });
  if (!built.ok) throw new Error("refused");
  return built.source;
})();

function setup(
  options: { settings?: object; key?: string | null; stale?: boolean; text?: string } = {},
) {
  const storage = new MemoryStorage({
    "kv.ai": JSON.stringify(
      options.settings ?? { provider: "custom", url: "http://127.0.0.1:9/v1", model: "m" },
    ),
  });
  let emit: (event: AiEvent) => void = () => {};
  const cancel = vi.fn();
  const chat = vi.fn(async (_request, onEvent: (event: AiEvent) => void) => {
    emit = onEvent;
    return { cancel };
  });
  const services: AiDialogServices = {
    settings: createAiSettingsStore(() => storage),
    readKey: async () => options.key ?? null,
    chat,
  };
  const onAccept = vi.fn();
  const onClose = vi.fn();
  const onOpenSettings = vi.fn();
  const view = render(
    <AiDialog
      mode="improve"
      scope="selection"
      source={options.text === undefined ? source : sourceOf(options.text)}
      stale={() => options.stale ?? false}
      onAccept={onAccept}
      onClose={onClose}
      onOpenSettings={onOpenSettings}
      services={services}
    />,
  );
  const $ = (name: string) => document.querySelector<HTMLButtonElement>(`[data-ai="${name}"]`);
  const send = async (...events: AiEvent[]) => {
    await act(async () => fireEvent.click($("send")!));
    await act(async () => events.forEach((event) => emit(event)));
    // The streamed text is drawn on the next frame.
    await act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
  };
  return { $, send, chat, cancel, onAccept, onClose, onOpenSettings, view };
}

const chunk = (text: string): AiEvent => ({ type: "chunk", text });
const done: AiEvent = { type: "done" };

beforeEach(() => langStore.setState({ lang: "en" }));
afterEach(cleanup);

describe("the AI dialog", () => {
  it("shows what is sent and sends the protected text with the request", async () => {
    const { $, send, chat } = setup();
    expect($("sent")!.textContent).toBe("Hi [Block 1: Role] {{name}}");
    expect($("held")!.textContent).toContain("[Block 1: Role] · v2");
    expect($("vars")!.textContent).toBe("Variables stay unchanged: {{name}}");
    await send();
    const [request] = chat.mock.calls[0];
    expect(request).toMatchObject({
      base_url: "http://127.0.0.1:9/v1",
      model: "m",
      api_key: null,
      api: "openai",
    });
    expect(request.messages[1].content).toContain("<text>\nHi [Block 1: Role] {{name}}\n</text>");
  });

  it.each([
    ["accepts a checked answer", ["Hello [Block 1: Role] {{name}}!"], null, false],
    [
      "refuses a dropped block",
      ["Hello {{name}}"],
      "The AI removed or changed a block ([Block 1: Role]). Accepting is blocked, please try again.",
      true,
    ],
    [
      "refuses a changed variable",
      ["Hello [Block 1: Role] {{other}}"],
      "The AI changed, removed or duplicated the variable {{name}}. Accepting is blocked, please try again.",
      true,
    ],
    ["refuses an empty answer", ["  "], "The AI returned no text.", true],
  ])("%s", async (_name, pieces, problem, blocked) => {
    const { $, send, onAccept } = setup();
    await send(...pieces.map(chunk), done);
    expect($("problem")?.textContent ?? null).toBe(problem);
    expect($("accept")!.disabled).toBe(blocked);
    if (!blocked) {
      fireEvent.click($("accept")!);
      expect(onAccept).toHaveBeenCalledWith(pieces.join(""));
    }
  });

  it("an unchanged answer says so and cannot be accepted", async () => {
    const { $, send } = setup();
    await send(chunk("Hi [Block 1: Role] {{name}}"), done);
    expect($("noChange")).not.toBeNull();
    expect($("accept")!.disabled).toBe(true);
  });

  it("a changed document blocks accepting", async () => {
    const { $, send } = setup({ stale: true });
    await send(chunk("Hello [Block 1: Role] {{name}}"), done);
    expect($("problem")!.textContent).toBe(
      "The text changed since it was sent. Please send again.",
    );
  });

  it("a stream error shows its text and Send may be pressed again", async () => {
    const { $, send } = setup();
    await send({ type: "error", kind: "unreachable", message: "" });
    expect($("error")!.textContent).toBe(
      "The server at 127.0.0.1 is not reachable. Is Ollama or LM Studio running?",
    );
    expect($("send")!.disabled).toBe(false);
  });

  it("Stop cancels the chat and returns to the form; closing cancels too", async () => {
    const first = setup();
    await first.send(chunk("Hel"));
    expect(first.$("stream")!.textContent).toBe("Hel");
    fireEvent.click(first.$("stop")!);
    expect(first.cancel).toHaveBeenCalledTimes(1);
    expect(first.$("send")).not.toBeNull();
    await first.send(chunk("x"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(first.cancel).toHaveBeenCalledTimes(2);
    expect(first.onClose).toHaveBeenCalled();
  });

  it.each([
    [32000, false],
    [32001, true],
  ])("sent text and instruction of %i characters: warned %s", (total, warned) => {
    const instruction = presetInstructions.clearer;
    const { $ } = setup({ text: "x".repeat(total - instruction.length) });
    expect($("sizeWarn") !== null).toBe(warned);
  });

  it("without settings it offers only to open them, on the AI tab", () => {
    const { $, onOpenSettings } = setup({ settings: { provider: "custom", url: "", model: "" } });
    expect($("note")!.textContent).toBe(
      "AI help is not set up yet. Choose a server and a model in the settings.",
    );
    expect($("send")).toBeNull();
    fireEvent.click($("settings")!);
    expect(localStorage.getItem("kv.settingsTab")).toBe("ai");
    expect(onOpenSettings).toHaveBeenCalled();
  });

  it("a cloud provider without a key asks for it", async () => {
    const { $ } = setup({ settings: { provider: "openai", model: "gpt" }, key: null });
    await act(async () => {});
    expect($("note")!.textContent).toBe(
      "The API key for OpenAI is missing. Enter it in the settings.",
    );
  });
});
