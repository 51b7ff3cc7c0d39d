// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TABLES, type Lang } from "../i18n/tables";
import {
  LONG_TEXT,
  LONG_TEXT_PAUSE_MS,
  PREVIEW_LIMIT,
  ResultPanel,
  type ResultPanelProps,
} from "./ResultPanel";

afterEach(cleanup);

const translator =
  (lang: Lang) =>
  (key: string, vars: Readonly<Record<string, string | number>> = {}) => {
    let text = TABLES[lang][key] ?? TABLES.de[key] ?? key;
    for (const [name, value] of Object.entries(vars))
      text = text.split(`{${name}}`).join(String(value));
    return text;
  };

function panel(patch: Partial<ResultPanelProps> = {}) {
  const props: ResultPanelProps = {
    tab: { id: "t1", content: "Hi {{name}}, {{ day }} {{name}}", vars: { name: "Ana" } },
    lang: "de",
    t: translator("de"),
    open: true,
    busy: 0,
    copied: false,
    onSetVar: vi.fn(),
    onCopy: vi.fn(),
    onExport: vi.fn(),
    onOpen: vi.fn(),
    ...patch,
  };
  return { props, ...render(<ResultPanel {...props} />) };
}

const text = (root: HTMLElement, selector: string) => root.querySelector(selector)?.textContent;

describe("ResultPanel, open", () => {
  it("lists each variable once with its value and writes every change", () => {
    const { container, props } = panel();
    const fields = [...container.querySelectorAll<HTMLLabelElement>(".var")];
    expect(fields.map((field) => field.querySelector(".var-name")?.textContent)).toEqual([
      "name",
      "day",
    ]);
    const areas = fields.map((field) => field.querySelector("textarea")!);
    expect(areas.map((area) => area.value)).toEqual(["Ana", ""]);
    expect(areas[0].rows).toBe(2);
    fireEvent.change(areas[1], { target: { value: "Monday" } });
    expect(props.onSetVar).toHaveBeenCalledWith("t1", "day", "Monday");
  });

  it("shows the exact result, its figures and the open count", () => {
    const { container } = panel();
    expect(text(container, ".preview")).toBe("Hi Ana,  Ana");
    expect(text(container, ".stats")).toBe("~3 Tokens · 12 Zeichen · 1 offen");
  });

  it("groups large figures in the language and counts a blank value as filled", () => {
    const content = `{{a}}${"x".repeat(4000)}`;
    const { container } = panel({
      lang: "en",
      t: translator("en"),
      tab: { id: "t1", content, vars: { a: " " } },
    });
    expect(text(container, ".stats")).toBe("~1,001 tokens · 4,001 characters");
  });

  it("explains variables when there are none and shows the recognition warning", () => {
    const { container } = panel({ tab: { id: "t1", content: "plain", vars: {} }, busy: 2 });
    expect(container.querySelector(".panel-novars")?.innerHTML).toBe(
      "Keine Variablen. Nutze <code>{{name}}</code> im Text.",
    );
    expect(text(container, ".panel-ocr")).toBe("Bild-Texterkennung läuft (2)…");
    expect(text(container, ".stats")).toBe("~2 Tokens · 5 Zeichen");
  });

  it("copies and exports through its callbacks", () => {
    const { container, props } = panel({ copied: true });
    const [copy, exporter] = container.querySelectorAll<HTMLButtonElement>(".panel-actions button");
    expect(copy.textContent).toBe("Kopiert ✓");
    fireEvent.click(copy);
    fireEvent.click(exporter);
    expect(props.onCopy).toHaveBeenCalledOnce();
    expect(props.onExport).toHaveBeenCalledOnce();
    expect(exporter.title).toBe("Fertigen Prompt mit eingesetzten Variablen als Datei speichern");
  });
});

describe("ResultPanel, collapsed", () => {
  it("shows the open count badge, the token figure and its hints", () => {
    const { container, props } = panel({ open: false, busy: 1 });
    const vars = container.querySelector<HTMLButtonElement>(".rail-vars")!;
    expect(vars.title).toBe("2 Variable(n), 1 offen – Spalte ausklappen");
    expect(text(container, ".badge-open")).toBe("1");
    expect(text(container, ".rail-figure")).toBe("~3");
    expect(container.querySelector<HTMLElement>(".rail-tokens")!.title).toBe(
      "~3 Tokens · 12 Zeichen",
    );
    expect(container.querySelector<HTMLElement>(".rail-ocr")!.title).toBe(
      "Bild-Texterkennung läuft (1)",
    );
    fireEvent.click(vars);
    expect(props.onOpen).toHaveBeenCalledOnce();
  });

  it.each<[string, string, Record<string, string>, string | null, string | null]>([
    ["every variable filled: the done badge", "{{a}}", { a: "x" }, null, "✓"],
    ["no variable: no badge", "none", {}, null, null],
  ])("collapsed rail with %s", (_label, content, vars, open, done) => {
    const { container } = panel({ open: false, tab: { id: "t", content, vars } });
    expect(text(container, ".badge-open") ?? null).toBe(open);
    expect(text(container, ".badge-done") ?? null).toBe(done);
  });

  it("writes thousands of tokens with one decimal in the language", () => {
    const tab = { id: "t", content: "x".repeat(4000), vars: {} };
    const de = panel({ open: false, tab });
    expect(text(de.container, ".rail-figure")).toBe("~1,0k");
    cleanup();
    const en = panel({ open: false, tab, lang: "en", t: translator("en") });
    expect(text(en.container, ".rail-figure")).toBe("~1.0k");
    expect(en.container.querySelector<HTMLElement>(".rail-vars")!.title).toBe(
      "No variables – expand column",
    );
  });
});

describe("ResultPanel with a very long text", () => {
  it("follows edits once typing pauses and another tab at once", async () => {
    vi.useFakeTimers();
    try {
      const long = "x".repeat(LONG_TEXT);
      const first = panel({ tab: { id: "t1", content: long, vars: {} } });
      const stats = () => text(first.container, ".stats");
      expect(stats()).toBe("~50.000 Tokens · 200.000 Zeichen");
      const edited = { ...first.props, tab: { id: "t1", content: long + "y", vars: {} } };
      first.rerender(<ResultPanel {...edited} />);
      expect(stats()).toBe("~50.000 Tokens · 200.000 Zeichen");
      await act(async () => void vi.advanceTimersByTime(LONG_TEXT_PAUSE_MS));
      expect(stats()).toBe("~50.001 Tokens · 200.001 Zeichen");
      const other = { ...first.props, tab: { id: "t2", content: long + "yy", vars: {} } };
      first.rerender(<ResultPanel {...other} />);
      expect(stats()).toBe("~50.001 Tokens · 200.002 Zeichen");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("ResultPanel preview of a result beyond its limit", () => {
  it.each([
    ["plain text: cut at the limit", "x", PREVIEW_LIMIT],
    // 😀 is two code units; the limit would fall between them.
    [
      "a character outside the basic plane at the cut: kept whole before it",
      "😀x",
      PREVIEW_LIMIT - 1,
    ],
  ])("%s", (_label, unit, kept) => {
    const content = unit.repeat(Math.ceil((PREVIEW_LIMIT + 10) / unit.length)) + "{{v}}";
    const { container } = panel({ tab: { id: "t1", content, vars: { v: "END" } } });
    const shown = text(container, ".preview")!;
    expect(shown).toBe(content.slice(0, kept) + "…");
    const length = content.length - "{{v}}".length + 3;
    expect(text(container, ".stats")).toBe(
      `~${Math.ceil(length / 4).toLocaleString("de-DE")} Tokens · ${length.toLocaleString("de-DE")} Zeichen`,
    );
  });
});
