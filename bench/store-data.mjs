// The generator of realistic document stores shared by the store benchmarks.

/** The full store: 21 MB as the application writes it. */
export const SIZES = { BLOCKS: 5000, TABS: 500, NODES: 2000 };

function words(n, seed) {
  const w = [
    "prompt",
    "Baustein",
    "variable",
    "{{name}}",
    "Markdown",
    "## Titel",
    "Ergebnis",
    "review",
    "über",
    "line\n",
  ];
  let out = "";
  for (let i = 0; i < n; i++) out += w[(i * 7 + seed) % w.length] + " ";
  return out;
}

/**
 * The document store's state: SIZES scaled by `scale` (1 gives about 21 MB of store file),
 * a third of the tabs closed, every tab with a variable and a linked range, tree nodes for
 * projects, folders and prompts, blocks with history.
 */
export function generate(scale = 1) {
  const BLOCKS = Math.round(SIZES.BLOCKS * scale);
  const TABS = Math.round(SIZES.TABS * scale);
  const NODES = Math.round(SIZES.NODES * scale);
  const id = (p, i) => `${p}${String(i).padStart(8, "0")}-0000-4000-8000-000000000000`;
  const projects = Math.max(1, Math.round(20 * scale));
  const nodes = [];
  for (let p = 0; p < projects; p++)
    nodes.push({
      id: id("p", p),
      parentId: null,
      kind: "project",
      name: `Project ${p}`,
    });
  const folders = Math.max(1, Math.round(1480 * scale));
  for (let f = 0; f < folders; f++) {
    nodes.push({
      id: id("f", f),
      parentId: id("p", f % projects),
      kind: "folder",
      name: `Folder ${f}`,
    });
  }
  const tabs = [];
  for (let t = 0; t < TABS; t++) {
    const content = words(1100, t);
    const tab = {
      id: id("t", t),
      title: `Prompt ${t}`,
      content,
      vars: { name: `value ${t}` },
      anchors: [
        {
          id: id("a", t),
          from: 0,
          to: 20,
          ref: {
            kind: "block",
            srcId: id("b", t % BLOCKS),
            title: "Block",
            rev: "1",
            base: content.slice(0, 20),
          },
        },
      ],
    };
    if (t < NODES - projects - folders) {
      const nodeId = id("n", t);
      tab.nodeId = nodeId;
      nodes.push({
        id: nodeId,
        parentId: id("f", t % folders),
        kind: "prompt",
        name: "",
        tabId: tab.id,
      });
    }
    if (t % 3 === 0) {
      tab.open = false;
      tab.closedAt = 1700000000000 + t;
    }
    tabs.push(tab);
  }
  const library = [];
  for (let b = 0; b < BLOCKS; b++) {
    const item = {
      id: id("b", b),
      kind: b % 5 === 0 ? "template" : "snippet",
      title: `Block ${b}`,
      content: words(320, b),
      version: 1 + (b % 4),
    };
    if (b % 4 > 0)
      item.history = [
        {
          v: b % 4,
          title: `Block ${b}`,
          content: words(60, b + 1),
          at: 1700000000000,
        },
      ];
    if (b % 7 === 0) item.projectIds = [id("p", b % projects)];
    if (b % 3 === 0) item.folderId = id("lf", b % 30);
    library.push(item);
  }
  const libFolders = Array.from({ length: 30 }, (_, i) => ({
    id: id("lf", i),
    name: `Lib ${i}`,
  }));
  return { tabs, activeId: tabs[1].id, library, libFolders, nodes };
}
