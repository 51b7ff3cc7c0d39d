// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { PromptDialog, promptText } from "./promptText";

afterEach(cleanup);

describe("promptText", () => {
  it("answers nothing at once while no dialog is mounted", async () => {
    await expect(promptText("Name:")).resolves.toBeNull();
  });

  const ask = async (initial: string, answer: (input: HTMLInputElement) => void) => {
    render(<PromptDialog />);
    let result!: Promise<string | null>;
    act(() => {
      result = promptText("Name:", initial);
    });
    const input = screen.getByLabelText("Name:") as HTMLInputElement;
    expect(input.value).toBe(initial);
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, initial.length]);
    act(() => answer(input));
    const value = await result;
    expect(document.querySelector(".overlay")).toBeNull();
    return value;
  };
  const type = (input: HTMLInputElement, text: string) =>
    fireEvent.change(input, { target: { value: text } });

  it.each<[string, (input: HTMLInputElement) => void, string | null]>([
    [
      "OK answers the trimmed text",
      (i) => (type(i, "  Anna  "), fireEvent.click(screen.getByText("OK"))),
      "Anna",
    ],
    ["Enter submits", (i) => (type(i, "Bo"), fireEvent.submit(i.form!)), "Bo"],
    ["blank text is nothing", (i) => (type(i, "   "), fireEvent.submit(i.form!)), null],
    ["Cancel is nothing", () => fireEvent.click(screen.getByText("Cancel")), null],
    ["Escape is nothing", (i) => fireEvent.keyDown(i, { key: "Escape" }), null],
    [
      "a press outside the form is nothing",
      () => fireEvent.mouseDown(document.querySelector(".overlay")!),
      null,
    ],
    [
      "a press inside the form keeps the question",
      (i) => (fireEvent.mouseDown(i), fireEvent.submit(i.form!)),
      "start",
    ],
  ])("%s", async (_name, answer, expected) => {
    expect(await ask("start", answer)).toBe(expected);
  });
});
