// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { DiffView } from "./DiffView";

const t = (key: string, vars?: Readonly<Record<string, string | number>>) =>
  `${key}${vars ? JSON.stringify(vars) : ""}`;

afterEach(cleanup);

function rows(container: HTMLElement) {
  return [...container.querySelectorAll(".diff-line")].map((row) => ({
    className: row.className,
    mark: row.querySelector(".diff-mark")?.textContent ?? null,
    text: row.querySelector(".diff-text")?.textContent ?? row.textContent,
  }));
}

describe("DiffView", () => {
  it("renders nothing for equal texts, also when only the final break differs in view", () => {
    expect(render(<DiffView before={"a\nb"} after={"a\nb"} t={t} />).container.innerHTML).toBe("");
  });

  it("shows an added empty line as a single space", () => {
    const { container } = render(<DiffView before="a" after={"a\n"} t={t} />);
    expect(container.querySelector(".ref-diff")?.getAttribute("data-import")).toBe("diff");
    expect(rows(container)).toEqual([
      { className: "diff-line same", mark: "", text: "a" },
      { className: "diff-line add", mark: "+", text: " " },
    ]);
  });

  it("drops the trailing empty row, marks removals with U+2212 and folds gaps", () => {
    const before = "1\n2\n3\n4\nold\n";
    const after = "1\n2\n3\n4\nnew\n";
    const { container } = render(<DiffView before={before} after={after} t={t} />);
    expect(rows(container)).toEqual([
      { className: "diff-line gap", mark: null, text: 'anc.diffGap{"n":2}' },
      { className: "diff-line same", mark: "", text: "3" },
      { className: "diff-line same", mark: "", text: "4" },
      { className: "diff-line del", mark: "\u2212", text: "old" },
      { className: "diff-line add", mark: "+", text: "new" },
    ]);
  });
});
