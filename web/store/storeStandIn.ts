/**
 * An in-memory stand-in of the host's store plugin with the same contract: load parses the
 * file (rejecting when the plugin fails or the text does not parse), values live in the
 * handle until save() writes the whole file. Used by tests and benchmarks.
 */
import type { StoreOpener, StoreHandle } from "./persist";

export class StoreStandIn {
  /** File texts by name, as the data folder would hold them. */
  readonly files = new Map<string, string>();
  /** Names of files whose load fails, as when the plugin cannot be used. */
  readonly failing = new Set<string>();
  /** When set, save() of these files rejects. */
  readonly failingSaves = new Set<string>();
  saves: string[] = [];

  readonly open: StoreOpener = async (path, options) => {
    if (this.failing.has(path)) throw new Error(`store plugin failed for ${path}`);
    const text = this.files.get(path);
    const values: Record<string, unknown> =
      text === undefined
        ? { ...(options.defaults ?? {}) }
        : (JSON.parse(text) as Record<string, unknown>);
    return new StandInHandle(this, path, values);
  };

  /** The parsed value under "state" of a file, or undefined. */
  state(path: string): unknown {
    const text = this.files.get(path);
    return text === undefined ? undefined : (JSON.parse(text) as Record<string, unknown>).state;
  }
}

class StandInHandle implements StoreHandle {
  constructor(
    private readonly owner: StoreStandIn,
    private readonly path: string,
    private readonly values: Record<string, unknown>,
  ) {}
  async get<T>(key: string): Promise<T | undefined> {
    return Object.hasOwn(this.values, key) ? (structuredClone(this.values[key]) as T) : undefined;
  }
  async set(key: string, value: unknown): Promise<void> {
    // The real plugin receives the value through the JSON channel.
    this.values[key] = JSON.parse(JSON.stringify(value));
  }
  async delete(key: string): Promise<boolean> {
    const had = Object.hasOwn(this.values, key);
    delete this.values[key];
    return had;
  }
  async save(): Promise<void> {
    if (this.owner.failingSaves.has(this.path)) throw new Error(`cannot write ${this.path}`);
    this.owner.files.set(this.path, JSON.stringify(this.values, null, 2));
    this.owner.saves.push(this.path);
  }
}
