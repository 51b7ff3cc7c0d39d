import { describe, expect, it } from "vitest";
import { normalizeLibrary } from "./migrate";

const base = { id: "b", kind: "snippet", title: "T", content: "C" };

describe("normalizeLibrary", () => {
  it.each([
    [
      "projectId p1 and projectIds [p3, p1] where p3 is gone",
      { projectId: "p1", projectIds: ["p3", "p1"] },
      { projectIds: ["p1"] },
    ],
    ["neither project existing", { projectId: "p9", projectIds: ["p8"] }, {}],
    [
      "duplicates, first occurrence wins",
      { projectIds: ["p2", "p1", "p2"], projectId: "p1" },
      { projectIds: ["p2", "p1"] },
    ],
    ["a missing folder", { folderId: "gone" }, {}],
    ["an existing folder", { folderId: "f1" }, { folderId: "f1" }],
    ["a version of the wrong type", { version: "7" }, {}],
    ["a null version", { version: null }, {}],
    ["only history entries without at", { history: [{ v: 1, title: "T", content: "x" }] }, {}],
    ["unknown fields", { origin: "o", extra: 1 }, { origin: "o", extra: 1 }],
  ])("%s", (_name, fields, expected) => {
    const [item] = normalizeLibrary(
      [{ ...base, ...fields }],
      new Set(["p1", "p2"]),
      new Set(["f1"]),
    );
    expect(item).toEqual({ ...base, version: 1, ...expected });
  });

  it("keeps the key order of the record and drops entries without an id", () => {
    const items = normalizeLibrary(
      [
        {
          origin: "o",
          history: [{ at: 1, v: 1, content: "c", title: "t" }],
          content: "C",
          title: "T",
          kind: "template",
          id: "x",
        },
        { title: "no id" },
        null,
      ],
      [],
      [],
    );
    expect(items).toHaveLength(1);
    expect(Object.keys(items[0])).toEqual([
      "id",
      "kind",
      "title",
      "content",
      "version",
      "history",
      "origin",
    ]);
    expect(Object.keys(items[0].history![0])).toEqual(["v", "title", "content", "at"]);
  });
});
