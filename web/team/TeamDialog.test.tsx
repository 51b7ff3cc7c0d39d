// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { langStore } from "../i18n/langStore";
import type { TeamView } from "./replay";
import { avatarHue, avatarInitials } from "./teamParts";
import { TeamDialog, teamViewOf } from "./TeamDialog";
import {
  initialTeamState,
  type TeamActions,
  type TeamStoreApi,
  type TeamStoreState,
} from "./teamStore";

const ask = vi.hoisted(() => vi.fn(async () => true));
const open = vi.hoisted(() => vi.fn(async () => "/shared/team" as string | null));
vi.mock("../bridge/bridge", async (original) => {
  const real = await original<typeof import("../bridge/bridge")>();
  return { ...real, bridge: { ...real.bridge, ask, open } };
});

beforeEach(() => langStore.setState({ lang: "en" }));
afterEach(cleanup);

const ME = "me-member-id-0000000000";
const OTHER = "other-member-id-00000000";
const ADMIN2 = "admin-two-id-000000000000";
const NOW = Date.now();

function actions(): TeamActions {
  const fn = () => vi.fn(async () => {}) as never;
  return {
    probe: vi.fn(async () => true),
    init: fn(),
    create: vi.fn(async () => true),
    join: vi.fn(async () => true),
    unlock: vi.fn(async () => false),
    lock: vi.fn(),
    changePassword: vi.fn(async () => true),
    protectLegacy: vi.fn(async () => true),
    refresh: fn(),
    leave: fn(),
    approve: fn(),
    createArea: fn(),
    updateArea: fn(),
    grant: fn(),
    saveGroup: fn(),
    removeGroup: fn(),
    removeMember: fn(),
    setAdmin: fn(),
    putBlock: vi.fn(async () => null),
    putPrompt: vi.fn(async () => null),
    adoptPrompt: vi.fn(async () => null),
    removeBlock: fn(),
    removePrompt: fn(),
    setLease: fn(),
  };
}

interface TeamShape {
  admin?: boolean;
  right?: "read" | "edit" | "manage";
  noExport?: boolean;
  groups?: boolean;
  lastSync?: number;
  leaseHours?: number;
  error?: string;
}

function view(shape: TeamShape): TeamView {
  return {
    genesis: {
      teamId: "team-1",
      name: "Crew",
      creator: { id: ADMIN2, sign: "", box: "" },
      createdAt: 1,
    },
    team: {
      members: [
        { id: ADMIN2, name: "Ada Admin", admin: true },
        { id: ME, name: "Me Myself", admin: shape.admin === true },
        { id: OTHER, name: "Otto", admin: false },
      ],
      groups: shape.groups ? [{ id: "g1", name: "Writers", memberIds: [OTHER] }] : [],
      areas: [{ id: "area-1", name: "Docs", noExport: shape.noExport === true }],
      grants: [
        ...(shape.right
          ? [{ areaId: "area-1", subject: { kind: "member" as const, id: ME }, right: shape.right }]
          : []),
        {
          areaId: "area-1",
          subject: { kind: "member" as const, id: OTHER },
          right: "read" as const,
        },
        ...(shape.groups
          ? [
              {
                areaId: "area-1",
                subject: { kind: "group" as const, id: "g1" },
                right: "manage" as const,
              },
            ]
          : []),
      ],
      leaseHours: shape.leaseHours ?? 24,
    },
    identities: {},
    tips: {},
    keys: [],
    content: {},
    rejected: [],
    pending: [],
    events: [],
  };
}

function dialog(state: Partial<TeamStoreState>) {
  const acts = actions();
  const store: TeamStoreApi = createStore<TeamStoreState & TeamActions>()(() => ({
    ...initialTeamState(),
    loaded: true,
    ...state,
    ...acts,
  }));
  const root = render(<TeamDialog onClose={() => {}} store={store} />).baseElement;
  const q = (marker: string) => root.querySelector<HTMLElement>(`[data-team="${marker}"]`);
  const all = (marker: string) => [
    ...root.querySelectorAll<HTMLElement>(`[data-team="${marker}"]`),
  ];
  return { root, store, acts, q, all };
}

function member(shape: TeamShape = {}) {
  return dialog({
    status: "member",
    cfg: {
      root: "/shared/team",
      identity: { id: ME, sign: "", box: "" },
      protect: { kind: "keychain" },
      myName: "Me Myself",
      creator: ADMIN2,
      lastSync: shape.lastSync ?? NOW,
    },
    rp: view(shape),
    error: shape.error ?? "",
    pending: [
      { identity: { id: "newcomer-id-00000000000", sign: "", box: "" }, name: "Nia", at: 1 },
    ],
    blocks: {
      "area-1": [
        {
          doc: {
            v: 1,
            kind: "snippet",
            id: "block-0001",
            title: "Shared",
            content: "text",
            version: 2,
          },
          author: ADMIN2,
        },
      ],
    },
  });
}

describe("the team dialog's views", () => {
  it("chooses the view by the store's state, first match", () => {
    const cfg = {} as never;
    const rp = {} as never;
    const cases: [Partial<TeamStoreState>, string][] = [
      [{ status: "none", cfg, rp }, "setup"],
      [{ status: "member", cfg: null }, "setup"],
      [{ status: "locked", cfg }, "unlock"],
      [{ status: "protect", cfg }, "legacy"],
      [{ status: "removed", cfg, rp }, "removed"],
      [{ status: "error", cfg, rp: null }, "failed"],
      [{ status: "error", cfg, rp }, "overview"],
      [{ status: "waiting", cfg, rp }, "waiting"],
      [{ status: "member", cfg, rp: null }, "waiting"],
      [{ status: "member", cfg, rp }, "overview"],
    ];
    for (const [state, want] of cases) {
      expect(teamViewOf({ status: "none", cfg: null, rp: null, ...state })).toBe(want);
    }
  });

  it("makes avatars from the first two words and colours from the id", () => {
    expect(avatarInitials("ada lovelace byron")).toBe("AL");
    expect(avatarInitials("  ")).toBe("?");
    expect(avatarHue("abc")).toBe(avatarHue("abc"));
    expect(avatarHue("a")).toBe(97);
  });

  it("needs a known keychain, or a valid password twice, before creating", async () => {
    for (const keychain of [true, false, null]) {
      const { q, acts } = dialog({ status: "none", keychain });
      fireEvent.change(q("team-name")!, { target: { value: "Crew" } });
      fireEvent.change(q("my-name")!, { target: { value: "Me" } });
      await act(async () => fireEvent.click(q("pick")!));
      expect(q("root")?.textContent).toBe("/shared/team");
      const go = q("go") as HTMLButtonElement;
      expect([keychain, go.disabled]).toEqual([keychain, keychain !== true]);
      expect(q("pw") !== null).toBe(keychain === false);
      if (keychain === false) {
        fireEvent.change(q("pw")!, { target: { value: "short" } });
        fireEvent.change(q("pw2")!, { target: { value: "other" } });
        expect(q("pw-hint")?.textContent).toBe("The password needs at least 12 characters.");
        fireEvent.change(q("pw")!, { target: { value: "long enough pass" } });
        expect(q("pw-hint")?.textContent).toBe("The passwords do not match.");
        fireEvent.change(q("pw2")!, { target: { value: "long enough pass" } });
        expect(go.disabled).toBe(false);
      }
      if (!go.disabled) {
        fireEvent.click(go);
        expect(acts.create).toHaveBeenCalledWith(
          "/shared/team",
          "Crew",
          "Me",
          keychain ? "" : "long enough pass",
        );
      }
      cleanup();
    }
  });

  it("asks before leaving from the unlock view, not from the waiting view", async () => {
    const cfg = {
      root: "/t",
      identity: { id: ME, sign: "", box: "" },
      protect: { kind: "keychain" as const },
      myName: "Me",
      creator: ADMIN2,
    };
    ask.mockClear();
    const unlock = dialog({ status: "locked", cfg });
    await act(async () => fireEvent.click(unlock.q("leave")!));
    expect(ask).toHaveBeenCalledTimes(1);
    fireEvent.change(unlock.q("unlock-pw")!, { target: { value: "wrong" } });
    await act(async () => fireEvent.click(unlock.q("unlock-go")!));
    expect((unlock.q("unlock-pw") as HTMLInputElement).value).toBe("");
    cleanup();
    const waiting = dialog({ status: "waiting", cfg });
    await act(async () => fireEvent.click(waiting.q("leave")!));
    expect(ask).toHaveBeenCalledTimes(1);
    expect(waiting.acts.leave).toHaveBeenCalled();
  });
});

describe("what each member sees", () => {
  it("shows admins the requests and member controls, others neither", () => {
    for (const admin of [true, false]) {
      const { q, all } = member({ admin });
      expect(q("pending") !== null).toBe(admin);
      expect(all("toggle-admin")).toHaveLength(admin ? 2 : 0);
      expect(all("remove")).toHaveLength(admin ? 2 : 0);
      expect(all("member").map((m) => m.dataset.name)).toEqual(["Ada Admin", "Me Myself", "Otto"]);
      cleanup();
    }
  });

  it("gives the areas tab's controls to managers and the add form to admins only", () => {
    const cases: {
      shape: TeamShape;
      selectors: number;
      noExport: boolean;
      add: boolean;
      short: boolean;
    }[] = [
      // Admin: a selector for each non-admin member (me as admin has none).
      { shape: { admin: true }, selectors: 1, noExport: true, add: true, short: false },
      { shape: { right: "manage" }, selectors: 2, noExport: true, add: false, short: false },
      { shape: { right: "read" }, selectors: 0, noExport: false, add: false, short: false },
      {
        shape: { right: "read", noExport: true },
        selectors: 0,
        noExport: false,
        add: false,
        short: true,
      },
    ];
    for (const c of cases) {
      const { q, all, root } = member(c.shape);
      fireEvent.click(q("tab-areas")!);
      expect(all("right"), JSON.stringify(c.shape)).toHaveLength(c.selectors);
      expect(q("no-export") !== null).toBe(c.noExport);
      expect(q("area-add") !== null).toBe(c.add);
      expect(root.textContent?.includes("Export and sharing are blocked.")).toBe(c.short);
      if (c.selectors > 0) expect(root.textContent).toContain("Admin: everything");
      cleanup();
    }
  });

  it("names the groups a higher right comes through", () => {
    const { q, all } = member({ right: "manage", groups: true });
    fireEvent.click(q("tab-areas")!);
    expect(all("via").map((v) => v.textContent)).toEqual(["Manage via Writers"]);
  });

  it("shows the groups tab to admins and, once a group exists, to everyone read-only", () => {
    const cases: [TeamShape, boolean, boolean][] = [
      [{ admin: true }, true, true],
      [{}, false, false],
      [{ groups: true }, true, false],
    ];
    for (const [shape, shown, editable] of cases) {
      const { q, all } = member(shape);
      expect(q("tab-groups") !== null).toBe(shown);
      if (shown) {
        fireEvent.click(q("tab-groups")!);
        expect(q("group-add") !== null).toBe(editable);
        for (const box of all("group-member")) {
          expect((box as HTMLInputElement).disabled).toBe(!editable);
        }
      }
      cleanup();
    }
  });

  it("keeps a blocked area's blocks to viewing, except put and remove for an editor", () => {
    const cases: { shape: TeamShape; adopt: boolean; put: boolean; viewOnly: boolean }[] = [
      { shape: { right: "read" }, adopt: true, put: false, viewOnly: false },
      { shape: { right: "read", noExport: true }, adopt: false, put: false, viewOnly: true },
      { shape: { right: "manage", noExport: true }, adopt: false, put: true, viewOnly: true },
      { shape: { right: "edit" }, adopt: true, put: true, viewOnly: false },
    ];
    for (const c of cases) {
      const { q } = member(c.shape);
      fireEvent.click(q("tab-blocks")!);
      expect(q("block")?.dataset.title).toBe("Shared");
      expect(q("block-adopt") !== null, JSON.stringify(c.shape)).toBe(c.adopt);
      expect(q("block-pick") !== null).toBe(c.put);
      expect(q("block-remove") !== null).toBe(c.put);
      expect(q("blocks-viewonly") !== null).toBe(c.viewOnly);
      fireEvent.click(q("block-view")!);
      const text = q("block-text")!;
      expect(text.textContent).toBe("text");
      expect(text.classList.contains("locked")).toBe(c.viewOnly);
      cleanup();
    }
  });
});

describe("the overview's settings and the lease", () => {
  it("sets the lease only for a new value in range, and only admins see it", () => {
    const { q, acts } = member({ admin: true });
    fireEvent.click(q("tab-settings")!);
    const lease = q("lease") as HTMLInputElement;
    for (const [typed, calls] of [
      ["5000", 0],
      ["24", 0],
      ["48", 1],
    ] as const) {
      fireEvent.change(lease, { target: { value: typed } });
      fireEvent.blur(lease);
      expect(acts.setLease).toHaveBeenCalledTimes(calls);
    }
    expect(acts.setLease).toHaveBeenCalledWith(48);
    expect(q("change-pw")).toBeNull();
    cleanup();
    const other = member();
    fireEvent.click(other.q("tab-settings")!);
    expect(other.q("lease")).toBeNull();
  });

  it("opens on the settings under the lease lock, the lock banner in place of the error", () => {
    const { q } = member({ lastSync: NOW - 30 * 3_600_000, leaseHours: 24, error: "Folder gone" });
    expect(q("settings")).not.toBeNull();
    expect(q("locked")?.textContent).toBe(
      "Locked: no sync with the folder for more than 24 hours. Please sync.",
    );
    expect(q("error")).toBeNull();
    expect((q("tab-members") as HTMLButtonElement).disabled).toBe(true);
    expect((q("tab-settings") as HTMLButtonElement).disabled).toBe(false);
  });
});
