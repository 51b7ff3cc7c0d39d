// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { toast, Toasts } from "./toast";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("notices", () => {
  it("are dropped while no host is mounted", () => {
    toast("too early");
    render(<Toasts />);
    expect(document.querySelector(".toasts")).toBeNull();
  });

  it("show the last four; ok notices stay 3.5 s, errors 7 s; a click removes one", () => {
    vi.useFakeTimers();
    render(<Toasts />);
    act(() => {
      for (const n of [1, 2, 3, 4]) toast(`ok ${n}`);
      toast("bad", "error");
    });
    const texts = () => [...document.querySelectorAll(".toast")].map((e) => e.textContent);
    expect(texts()).toEqual(["ok 2", "ok 3", "ok 4", "bad"]);
    const bad = screen.getByRole("alert");
    expect(bad.dataset.toast).toBe("error");
    expect(screen.getAllByRole("status")[0].className).toBe("toast ok");
    act(() => vi.advanceTimersByTime(3_499));
    expect(texts()).toHaveLength(4);
    act(() => vi.advanceTimersByTime(1));
    expect(texts()).toEqual(["bad"]);
    act(() => vi.advanceTimersByTime(3_499));
    expect(texts()).toEqual(["bad"]);
    act(() => vi.advanceTimersByTime(1));
    expect(document.querySelector(".toasts")).toBeNull();
    act(() => toast("click me"));
    fireEvent.click(screen.getByText("click me"));
    expect(document.querySelector(".toasts")).toBeNull();
  });
});
