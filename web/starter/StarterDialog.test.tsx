// @vitest-environment jsdom
import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { langStore } from "../i18n/langStore";
import { docStore } from "../store";
import { StarterDialog } from "./StarterDialog";

afterEach(cleanup);

describe("StarterDialog", () => {
  it("offers the three packs and the empty start, and answers with the card clicked", () => {
    langStore.setState({ lang: "en" });
    const applyStarter = vi.fn(async () => {});
    docStore.setState({ applyStarter });
    const { container } = render(<StarterDialog />);
    const cards = [...container.querySelectorAll<HTMLElement>(".starter-card")];
    expect(cards.map((card) => card.dataset.starter)).toEqual([
      "dev",
      "marketing",
      "support",
      "empty",
    ]);
    expect(cards[3].className).toBe("starter-card plain");
    expect(container.querySelector("h3")?.textContent).toBe("What do you want to start with?");
    // Neither Escape nor a press outside answers it.
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(container.querySelector(".overlay")!);
    expect(applyStarter).not.toHaveBeenCalled();
    fireEvent.click(cards[1]);
    fireEvent.click(cards[3]);
    expect(applyStarter.mock.calls).toEqual([["marketing"], [null]]);
  });
});
