import { describe, expect, it, vi } from "vitest";
import { item, storeWith, type Act } from "../testing/docFixture";

describe("refusals leave the state identical", () => {
  const cases: [string, Act][] = [
    ["closeTab of an unknown id", (s) => s.closeTab("nope")],
    ["deleteTab of a filed tab", (s) => s.deleteTab("t1")],
    ["deleteTab of an unknown id", (s) => s.deleteTab("nope")],
    ["setActive of an unknown id", (s) => s.setActive("nope")],
    ["setActive of the active tab", (s) => s.setActive("t2")],
    ["updateTab of an unknown id", (s) => s.updateTab("nope", { title: "x" })],
    ["updateTab with equal values", (s) => s.updateTab("t2", { content: "image here" })],
    ["setVar of an unknown tab", (s) => s.setVar("nope", "a", "b")],
    ["openDoc of an unknown id", (s) => s.openDoc("nope")],
    ["setAnchors of an unknown tab", (s) => s.setAnchors("nope", [])],
    ["replaceAnchorText of a missing anchor", (s) => s.replaceAnchorText("t2", "zz", "x")],
    ["addImage for a missing anchor", (s) => s.addImage("t2", "zz", "data:image/png;base64,B")],
    ["updateLib of an unknown id", (s) => s.updateLib("nope", { title: "x" })],
    ["removeLib of a linked block", (s) => expect(s.removeLib("b1")).toBe(false)],
    ["restoreLib of an existing id", (s) => s.restoreLib(item("b2"))],
    ["renameLibFolder of an unknown id", (s) => s.renameLibFolder("nope", "x")],
    ["toggleLibFolder of an unknown id", (s) => s.toggleLibFolder("nope")],
    ["moveLib to a folder that does not exist", (s) => s.moveLib("b1", "nope", null)],
    ["moveLib of an unknown item", (s) => s.moveLib("nope", null, null)],
    ["attachTab of a filed tab", (s) => s.attachTab("t1", "P")],
    ["renameNode of an unknown id", (s) => s.renameNode("nope", "x")],
    ["deleteNode of an unknown id", (s) => s.deleteNode("nope")],
    ["moveNode of a folder into its own child", (s) => s.moveNode("F", "n1", null)],
    ["moveNode into itself", (s) => s.moveNode("F", "F", null)],
    ["toggleNode of an unknown id", (s) => s.toggleNode("nope")],
    ["setLibProjects with the same list", (s) => s.setLibProjects("b3", ["P", "P", "zz"])],
  ];
  it.each(cases)("%s", (_name, act) => {
    const store = storeWith();
    const before = store.getState();
    const listener = vi.fn();
    store.subscribe(listener);
    act(before);
    expect(store.getState()).toBe(before);
    expect(listener).not.toHaveBeenCalled();
  });
});

describe("changes copy only what they change", () => {
  type Field = "tabs" | "activeId" | "library" | "libFolders" | "nodes" | "images" | "rev";
  const cases: [string, Act, Field[]][] = [
    ["addTab", (s) => s.addTab({ title: "n" }), ["tabs", "activeId"]],
    ["setActive", (s) => s.setActive("t4"), ["activeId"]],
    ["updateTab content", (s) => s.updateTab("t4", { content: "new" }), ["tabs"]],
    ["setVar", (s) => s.setVar("t4", "x", "1"), ["tabs"]],
    [
      "setAnchors keeping every picture",
      (s) => s.setAnchors("t2", [{ id: "a1", from: 0, to: 4 }]),
      ["tabs"],
    ],
    ["setAnchors dropping a picture", (s) => s.setAnchors("t2", []), ["tabs", "images"]],
    ["closeTab of a kept tab", (s) => s.closeTab("t4"), ["tabs"]],
    ["addImage", (s) => s.addImage("t2", "a1", "data:image/png;base64,B"), ["images"]],
    ["updateLib", (s) => s.updateLib("b2", { title: "t" }), ["library"]],
    ["toggleLibFolder", (s) => s.toggleLibFolder("f1"), ["libFolders"]],
    [
      "moveLib into a collapsed folder",
      (s) => s.moveLib("b1", "f1", null),
      ["library", "libFolders"],
    ],
    ["addProject", (s) => s.addProject("X"), ["nodes"]],
    ["toggleNode", (s) => s.toggleNode("F"), ["nodes"]],
    ["renameNode of a prompt renames its tab", (s) => s.renameNode("n1", "x"), ["tabs"]],
  ];
  const all: Field[] = ["tabs", "activeId", "library", "libFolders", "nodes", "images", "rev"];
  it.each(cases)("%s", (_name, act, changed) => {
    const store = storeWith();
    const before = store.getState();
    act(before);
    const after = store.getState();
    for (const field of all) {
      if (changed.includes(field)) expect(after[field], field).not.toBe(before[field]);
      else expect(after[field], field).toBe(before[field]);
    }
    // Records that did not change keep their identity.
    if (after.tabs !== before.tabs) {
      const untouched = before.tabs.filter((t) => after.tabs.includes(t));
      expect(untouched.length).toBeGreaterThanOrEqual(before.tabs.length - 1);
    }
  });
});
