import { describe, expect, it } from "vitest";
import { MemoryStorage } from "../testing/memoryStorage";
import { readLayoutFlags } from "./layoutFlags";

describe("layout flags", () => {
  const defaults = { sideOpen: true, panelOpen: true, sideMode: "blocks" };
  it.each([
    ["nothing stored gives the defaults", {}, defaults],
    [
      "stored closed panels and the tree mode are read",
      { "kv.sideOpen": "0", "kv.panelOpen": "0", "kv.sideMode": "tree" },
      { sideOpen: false, panelOpen: false, sideMode: "tree" },
    ],
    [
      "values other than the written ones give the defaults",
      { "kv.sideOpen": "false", "kv.panelOpen": "", "kv.sideMode": "TREE" },
      defaults,
    ],
  ])("%s", (_name, values, expected) =>
    expect(readLayoutFlags(new MemoryStorage(values))).toEqual(expected),
  );

  it("an unreadable storage gives the defaults", () => {
    expect(readLayoutFlags(MemoryStorage.broken())).toEqual(defaults);
  });
});
