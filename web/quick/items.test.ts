import { describe, expect, it, vi } from "vitest";
import { Persistence, type StoreHandle } from "../store/persist";
import {
  loadQuickItems,
  quickItems,
  quickResultText,
  rankQuickItems,
  type QuickItem,
} from "./items";

const block = (id: string, title: string, content = ""): QuickItem => ({
  id,
  kind: "block",
  title,
  content,
  vars: {},
});
const prompt = (id: string, title: string, content: string): QuickItem => ({
  id,
  kind: "prompt",
  title,
  content,
  vars: {},
});

describe("quickItems", () => {
  it("takes blocks, then prompts of open and closed tabs, skipping malformed entries", () => {
    const payload = {
      library: [
        { id: "b1", title: "Greeting", content: "", kind: "template" },
        { id: "b2", title: 5, content: "x" },
        "nope",
        { id: "b3", title: "Sign-off", content: "Bye" },
      ],
      tabs: [
        { id: "t1", title: "", content: "Hi {{name}}", vars: { name: "Ann", n: 3, o: null } },
        { id: "t2", title: "Blank", content: " \n\t" },
        { id: "t3", content: "Closed one", open: false, vars: "x" },
        { id: 4, content: "bad id" },
        null,
      ],
    };
    expect(quickItems(payload)).toEqual([
      block("b1", "Greeting"),
      block("b3", "Sign-off", "Bye"),
      { id: "t1", kind: "prompt", title: "…", content: "Hi {{name}}", vars: { name: "Ann" } },
      { id: "t3", kind: "prompt", title: "…", content: "Closed one", vars: {} },
    ]);
  });

  it.each([null, 5, "text", [], { library: "x", tabs: {} }])(
    "%j gives an empty list",
    (payload) => {
      expect(quickItems(payload)).toEqual([]);
    },
  );

  it("keeps a variable named __proto__ as an own value", () => {
    const [item] = quickItems(
      JSON.parse('{"tabs":[{"id":"t","content":"{{__proto__}}","vars":{"__proto__":"v"}}]}'),
    );
    expect(Object.hasOwn(item.vars, "__proto__")).toBe(true);
    expect(quickResultText(item, item.vars)).toBe("v");
  });
});

describe("rankQuickItems", () => {
  const summary = block("a", "Summary report");
  const middle = prompt("b", "Weekly summed", "a rep of things");
  const other = block("c", "Nothing", "sum only");
  const items = [other, middle, summary];

  it.each([
    ["both terms must hit; title start and title beat content", "sum rep", ["a", "b"]],
    ["blank query keeps stored order", "   ", ["c", "b", "a"]],
    ["case does not matter", "SUMMARY", ["a"]],
    ["no accent folding", "süm", []],
    ["equal scores keep stored order", "o", ["c", "a", "b"]],
  ])("%s", (_name, query, ids) => {
    expect(rankQuickItems(items, query).map((item) => item.id)).toEqual(ids);
  });

  it("puts every block before every prompt among equals", () => {
    const list = [
      block("b1", "x one"),
      block("b2", "x two"),
      prompt("p1", "x three", "c"),
      prompt("p2", "x four", "c"),
    ];
    expect(rankQuickItems(list, "x").map((item) => item.id)).toEqual(["b1", "b2", "p1", "p2"]);
  });
});

describe("quickResultText", () => {
  it.each([
    [
      "fills values and drops trailing white space",
      "Hi {{ name }}!  \n\n",
      { name: "Ann" },
      "Hi Ann!",
    ],
    ["a variable without a value disappears", "  A{{x}}B {{y}}\n", { x: "1" }, "  A1B"],
    ["values are inserted as they are", "{{v}}", { v: "$& {{w}}" }, "$& {{w}}"],
  ])("%s", (_name, content, values, expected) => {
    expect(quickResultText(prompt("p", "t", content), values)).toBe(expected);
  });
});

describe("loadQuickItems", () => {
  it("reads the store file, and local storage when the store plugin fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const fromFile = new Persistence({
      open: async () => ({
        get: (async () => ({ library: [] })) as StoreHandle["get"],
        set: async () => {},
        delete: async () => true,
        save: async () => {},
      }),
    });
    expect(await loadQuickItems(fromFile)).toEqual({ library: [] });
    const storage = {
      getItem: (key: string) => (key === "kavrin.state.json" ? '{"tabs":[]}' : null),
      setItem: () => {},
    };
    const failing = (open: () => Promise<never>) =>
      new Persistence({ open, storage: () => storage });
    expect(await loadQuickItems(failing(() => Promise.reject(new Error("no plugin"))))).toEqual({
      tabs: [],
    });
    const broken = new Persistence({
      open: () => Promise.reject(new Error("x")),
      storage: () => ({ getItem: () => "{", setItem: () => {} }),
    });
    expect(await loadQuickItems(broken)).toBeNull();
  });
});
