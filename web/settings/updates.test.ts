import { afterEach, describe, expect, it, vi } from "vitest";
import type { Update } from "../bridge/bridge";
import {
  checkForUpdate,
  checkVersionManifest,
  compareVersions,
  createUpdateChecks,
  createUpdateStore,
  downloadPageUrl,
  installUpdate,
  updateSiteRoot,
  versionManifestUrl,
  type UpdateCheckResult,
  type UpdateHost,
} from "./updates";

const HOUR = 3_600_000;

function memoryStorage(values: Record<string, string> = {}) {
  const items = new Map(Object.entries(values));
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

function fakeUpdate(version: string): Update {
  return { version, notes: undefined, install: vi.fn(async () => {}) };
}

/** A host whose manifest is the given text (or a failure) and whose updater answers as told. */
function host(manifest: string | Error, updater: Update | null | Error = new Error("down")) {
  const fetched: string[] = [];
  const site: UpdateHost = {
    async fetchText(url) {
      fetched.push(url);
      if (manifest instanceof Error) throw manifest;
      return manifest;
    },
    async updaterCheck() {
      if (updater instanceof Error) throw updater;
      return updater;
    },
  };
  return { site, fetched };
}

afterEach(() => vi.useRealTimers());

describe("compareVersions", () => {
  it.each([
    ["1.10.0", "1.9.9", 1],
    ["v1.6.0", "1.6.0", 0],
    ["1.6.0-beta", "1.6.0", 0],
    [" 2.0.0 ", "1.99.99", 1],
    ["1.5.0", "1.5.1", -1],
    ["1.6", "1.5.0", NaN],
    ["", "1.5.0", NaN],
    ["1.5.0", "x1.5.0", NaN],
  ])("%j against %j", (a, b, sign) => {
    const result = compareVersions(a, b);
    if (Number.isNaN(sign)) expect(result).toBeNaN();
    else expect(Math.sign(result)).toBe(sign);
  });
});

describe("checkVersionManifest", () => {
  const trusted = `${updateSiteRoot}kv/beta/`;
  it.each<[string, string | Error, UpdateCheckResult]>([
    ["newer", '{"version":"1.6.0"}', { kind: "available", latest: "1.6.0", url: downloadPageUrl }],
    [
      "newer with a page of the site",
      JSON.stringify({ version: "1.6.0", url: trusted }),
      { kind: "available", latest: "1.6.0", url: trusted },
    ],
    [
      "newer with a page on another host",
      '{"version":"1.6.0","url":"https://elsewhere.example/kv/"}',
      { kind: "available", latest: "1.6.0", url: downloadPageUrl },
    ],
    [
      "a host that only begins like the site's",
      JSON.stringify({ version: "2.0.0", url: updateSiteRoot.slice(0, -1) + ".evil.example/" }),
      { kind: "available", latest: "2.0.0", url: downloadPageUrl },
    ],
    ["equal", '{"version":"1.5.0"}', { kind: "latest", latest: "1.5.0" }],
    ["older", '{"version":"v1.4.9"}', { kind: "latest", latest: "v1.4.9" }],
    ["two-part version", '{"version":"1.6"}', { kind: "error" }],
    ["a number", '{"version":1.6}', { kind: "error" }],
    ["no version", '{"url":"x"}', { kind: "error" }],
    ["not JSON", "<html>", { kind: "error" }],
    ["null", "null", { kind: "error" }],
    ["HTTP failure", new Error("HTTP 404"), { kind: "error" }],
  ])("%s", async (_name, manifest, expected) => {
    const { site, fetched } = host(manifest);
    expect(await checkVersionManifest("1.5.0", site)).toEqual(expected);
    expect(fetched).toEqual([versionManifestUrl]);
  });
});

describe("checkForUpdate", () => {
  it("offers the updater's newer version for installing", async () => {
    const update = fakeUpdate("1.6.0");
    const { site, fetched } = host('{"version":"9.0.0"}', update);
    expect(await checkForUpdate("1.5.0", site)).toEqual({
      kind: "installable",
      latest: "1.6.0",
      update,
      url: downloadPageUrl,
    });
    expect(fetched).toEqual([]);
  });

  it.each([null, fakeUpdate("1.5.0"), fakeUpdate("1.4.0"), fakeUpdate("next")])(
    "an updater answer of %j is the current version",
    async (answer) => {
      const { site } = host('{"version":"9.0.0"}', answer);
      expect(await checkForUpdate("1.5.0", site)).toEqual({ kind: "latest", latest: "1.5.0" });
    },
  );

  it("asks the manifest when the updater fails", async () => {
    const { site } = host('{"version":"1.7.0"}', new Error("signature refused"));
    expect(await checkForUpdate("1.5.0", site)).toEqual({
      kind: "available",
      latest: "1.7.0",
      url: downloadPageUrl,
    });
  });
});

describe("installUpdate", () => {
  it("saves first and installs with progress", async () => {
    const order: string[] = [];
    const update = fakeUpdate("1.6.0");
    vi.mocked(update.install).mockImplementation(async (progress) => {
      order.push("install");
      progress?.(5, 10);
    });
    const progress = vi.fn();
    await installUpdate(update, progress, async () => {
      order.push("flush");
      return true;
    });
    expect(order).toEqual(["flush", "install"]);
    expect(progress).toHaveBeenCalledWith(5, 10);
  });

  it("does not download when the documents could not be saved", async () => {
    const update = fakeUpdate("1.6.0");
    await expect(
      installUpdate(
        update,
        () => {},
        async () => false,
      ),
    ).rejects.toThrow();
    expect(update.install).not.toHaveBeenCalled();
  });
});

describe("updateStore", () => {
  const newer: UpdateCheckResult = { kind: "available", latest: "1.6.0", url: downloadPageUrl };

  function setup(values: Record<string, string>, result: UpdateCheckResult = newer) {
    const storage = memoryStorage(values);
    let now = 100 * 24 * HOUR;
    const check = vi.fn(async (_current: string) => result);
    const store = createUpdateStore({
      storage,
      now: () => now,
      version: async () => "1.5.0",
      check,
    });
    return { store, storage, check, advance: (ms: number) => (now += ms), now: () => now };
  }

  it.each([
    [{}, false],
    [{ "kv.autoUpdate": "0" }, false],
    [{ "kv.autoUpdate": "true" }, false],
    [{ "kv.autoUpdate": "1" }, true],
  ])("kv.autoUpdate %j reads as %s", (values, auto) => {
    expect(setup(values).store.getState()).toMatchObject({ auto, latest: null });
  });

  it("checks once a day: not 23 hours after a success, one hour later it does", async () => {
    const start = 100 * 24 * HOUR;
    const { store, storage, check, advance, now } = setup({
      "kv.autoUpdate": "1",
      "kv.autoUpdate.last": String(start - 23 * HOUR),
    });
    await store.getState().run();
    expect(check).not.toHaveBeenCalled();
    advance(HOUR);
    await store.getState().run();
    expect(check).toHaveBeenCalledWith("1.5.0");
    expect(storage.items.get("kv.autoUpdate.last")).toBe(String(now()));
    expect(store.getState().latest).toBe("1.6.0");
  });

  it("does nothing while off, and an unreadable last time counts as never", async () => {
    const off = setup({});
    await off.store.getState().run(true);
    expect(off.check).not.toHaveBeenCalled();
    const odd = setup({ "kv.autoUpdate": "1", "kv.autoUpdate.last": "soon" });
    await odd.store.getState().run();
    expect(odd.check).toHaveBeenCalledTimes(1);
  });

  it("a failed check leaves the time and the known version", async () => {
    const { store, storage } = setup(
      { "kv.autoUpdate": "1", "kv.autoUpdate.last": "5" },
      { kind: "error" },
    );
    store.setState({ latest: "1.6.0" });
    await store.getState().run();
    expect(storage.items.get("kv.autoUpdate.last")).toBe("5");
    expect(store.getState().latest).toBe("1.6.0");
  });

  it("switching on checks at once even after a recent check; off clears the dot", async () => {
    const { store, storage, check, now } = setup({ "kv.autoUpdate.last": "0" });
    storage.items.set("kv.autoUpdate.last", String(now() - HOUR));
    store.getState().setAuto(true);
    expect(storage.items.get("kv.autoUpdate")).toBe("1");
    await vi.waitFor(() => expect(store.getState().latest).toBe("1.6.0"));
    expect(check).toHaveBeenCalledTimes(1);
    store.getState().setAuto(false);
    expect(store.getState()).toMatchObject({ auto: false, latest: null });
    expect(storage.items.get("kv.autoUpdate")).toBe("0");
  });

  it("keeps one automatic check in flight", async () => {
    const { store, check } = setup({ "kv.autoUpdate": "1" });
    let finish: (result: UpdateCheckResult) => void = () => {};
    check.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    const first = store.getState().run(true);
    await vi.waitFor(() => expect(check).toHaveBeenCalledTimes(1));
    await store.getState().run(true);
    expect(check).toHaveBeenCalledTimes(1);
    finish({ kind: "latest", latest: "1.5.0" });
    await first;
    await store.getState().run(true);
    expect(check).toHaveBeenCalledTimes(2);
  });

  it("a result that arrives after switching off is not shown", async () => {
    const { store, check } = setup({ "kv.autoUpdate": "1" });
    let finish: (result: UpdateCheckResult) => void = () => {};
    check.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    const running = store.getState().run(true);
    await vi.waitFor(() => expect(check).toHaveBeenCalled());
    store.getState().setAuto(false);
    finish(newer);
    await running;
    expect(store.getState().latest).toBeNull();
  });

  it("note: a newer version sets the dot, the latest clears it, an error leaves it", () => {
    const { store } = setup({});
    store.getState().note(newer);
    expect(store.getState().latest).toBe("1.6.0");
    store.getState().note({ kind: "error" });
    expect(store.getState().latest).toBe("1.6.0");
    store.getState().note({ kind: "latest", latest: "1.5.0" });
    expect(store.getState().latest).toBeNull();
  });

  it("two starts leave one hourly timer", async () => {
    vi.useFakeTimers();
    const { store } = setup({ "kv.autoUpdate": "1" });
    const run = vi.spyOn(store.getState(), "run");
    store.setState({ run });
    const start = createUpdateChecks(store);
    start();
    start();
    expect(run).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(HOUR);
    expect(run).toHaveBeenCalledTimes(2);
    expect(run).toHaveBeenLastCalledWith();
  });
});
