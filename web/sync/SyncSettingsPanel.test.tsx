// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { langStore } from "../i18n/langStore";
import { SyncSettingsPanel } from "./SyncSettingsPanel";
import { initialSyncView, type SyncActions, type SyncStoreApi, type SyncView } from "./syncStore";

beforeEach(() => langStore.setState({ lang: "en" }));
afterEach(cleanup);

function panel(view: Partial<SyncView> = {}, driveOffered = true) {
  const actions: SyncActions = {
    init: vi.fn(async () => {}),
    chooseFolder: vi.fn(async () => {}),
    connectGoogle: vi.fn(async () => {}),
    stop: vi.fn(async () => {}),
    syncNow: vi.fn(async () => {}),
    replaceFile: vi.fn(async () => {}),
    createSecret: vi.fn(async () => {}),
    enterSecret: vi.fn(async (text: string) => text === "good"),
    dismissNewSecret: vi.fn(),
    scheduleRun: vi.fn(),
    cancelDebounce: vi.fn(),
  };
  const store: SyncStoreApi = createStore<SyncView & SyncActions>()(() => ({
    ...initialSyncView(),
    loaded: true,
    hasSecret: true,
    syncId: "AB12-CD34",
    newSecret: null,
    ...view,
    ...actions,
  }));
  const root = render(<SyncSettingsPanel store={store} driveOffered={driveOffered} />).container;
  const button = (name: string) => root.querySelector<HTMLButtonElement>(`[data-sync="${name}"]`);
  return { root, store, actions, button };
}

describe("the sync panel", () => {
  it("offers a folder and, only when sign-in is configured, the drive", () => {
    const offered = panel();
    expect(offered.button("choose")!.disabled).toBe(false);
    expect(offered.button("drive")!.textContent).toBe("Connect Google Drive…");
    fireEvent.click(offered.button("drive")!);
    expect(offered.actions.connectGoogle).toHaveBeenCalled();
    cleanup();
    const without = panel({}, false);
    expect(without.button("drive")).toBeNull();
    expect(without.root.textContent).not.toContain("sign in to Google");
  });

  it("without a sync secret says so and disables both buttons", () => {
    const { root, button } = panel({ hasSecret: false, syncId: null });
    expect(root.querySelector('[role="alert"]')!.textContent).toBe(
      "There is no sync secret on this device, so syncing cannot start.",
    );
    expect(button("choose")!.disabled).toBe(true);
    expect(button("drive")!.disabled).toBe(true);
    expect(button("secret-create")).not.toBeNull();
  });

  it("shows the folder, the Sync ID, the time of the last run and the actions", () => {
    const { root, button, actions } = panel({ dir: "/home/u/Sync", last: Date.UTC(2024, 0, 2) });
    expect(root.querySelector(".sync-dir")!.getAttribute("title")).toBe("/home/u/Sync");
    expect(root.querySelector('[data-sync="id"]')!.textContent).toContain("Sync ID: AB12-CD34.");
    expect(root.querySelector('[data-sync="status"]')!.textContent).toMatch(/^Last synced: .*2024/);
    fireEvent.click(button("now")!);
    fireEvent.click(button("change")!);
    fireEvent.click(button("stop")!);
    expect(actions.syncNow).toHaveBeenCalled();
    expect(actions.chooseFolder).toHaveBeenCalled();
    expect(actions.stop).toHaveBeenCalled();
  });

  it("disables the actions while busy and offers a new sign-in for the drive", () => {
    const { root, button } = panel({ account: "me@example.org", busy: true });
    expect(root.querySelector('[data-sync="account"]')!.textContent).toBe(
      "Google Drive: me@example.org",
    );
    expect(root.querySelector('[data-sync="status"]')!.textContent).toBe("Syncing…");
    for (const name of ["now", "reconnect", "stop"]) expect(button(name)!.disabled).toBe(true);
  });

  it.each([
    ["key", true],
    ["corrupt", true],
    ["format", true],
    ["newer", false],
    ["io", false],
  ] as const)("offers replacing the file after %s: %s", (code, offered) => {
    const { root, button } = panel({ dir: "/d", error: "text of the error", errorCode: code });
    expect(root.querySelector('[data-sync="error"]')!.textContent).toBe("text of the error");
    expect(button("force") !== null).toBe(offered);
  });

  it("notes the conflicts of the last run", () => {
    const { root } = panel({ dir: "/d", lastConflicts: 2 });
    expect(root.querySelector('[role="status"]')!.textContent).toBe(
      "2 items were changed in both places. The other version is kept as a copy marked “(conflict)”.",
    );
  });

  it("shows a new secret until it is dismissed, and checks a typed one", async () => {
    const shown = panel({ newSecret: "AAAA-BBBB" });
    expect(shown.root.querySelector('[data-sync="new-secret"]')!.textContent).toBe("AAAA-BBBB");
    fireEvent.click(shown.button("secret-done")!);
    expect(shown.actions.dismissNewSecret).toHaveBeenCalled();
    cleanup();

    const typed = panel({ hasSecret: false });
    fireEvent.click(typed.button("secret-enter")!);
    const input = typed.root.querySelector<HTMLInputElement>('[data-sync="secret-input"]')!;
    fireEvent.change(input, { target: { value: "bad" } });
    await act(async () => fireEvent.click(typed.button("secret-save")!));
    expect(typed.root.textContent).toContain("That is not a sync secret.");
    fireEvent.change(input, { target: { value: "good" } });
    await act(async () => fireEvent.click(typed.button("secret-save")!));
    expect(typed.actions.enterSecret).toHaveBeenLastCalledWith("good");
    expect(typed.root.querySelector('[data-sync="secret-input"]')).toBeNull();
  });
});
