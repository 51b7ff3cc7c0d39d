/**
 * Store files: loading through the host's store plugin (or local storage when the plugin
 * fails), debounced saving per file, and flushing. Writes of one file form one chain, so a
 * later write never overtakes an earlier one and a flush also waits for a write in flight.
 */
import { StoreFile, type StoreOptions } from "../bridge/bridge";
import { SAVE_DEBOUNCE_MS } from "../shell/constants";
import { pageStorage } from "./pageStorage";

/** What the page needs of an open store file. */
export interface StoreHandle {
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  save(): Promise<void>;
}

export type StoreOpener = (path: string, options: StoreOptions) => Promise<StoreHandle>;

/** The part of local storage used for the fallback copies. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem?(key: string): void;
}

export type Writer = () => Promise<void>;

export interface PersistenceOptions {
  open?: StoreOpener;
  /** Local storage, looked up lazily; a getter that throws counts as unavailable. */
  storage?: () => KeyValueStorage | undefined;
  debounceMs?: number;
  /** Told once when saving starts failing, and again only after a save has succeeded. */
  onSaveFailed?: (error: unknown) => void;
  /** Told when every file is stored again after saving had failed. */
  onSaveRecovered?: () => void;
}

export const fallbackKey = (name: string) => `kavrin.${name}`;

const defaultStorage = (): KeyValueStorage | undefined => pageStorage();

export class Persistence {
  private readonly open: StoreOpener;
  private readonly storage: () => KeyValueStorage | undefined;
  private readonly debounceMs: number;
  /** The handle of each loaded file, or null when the plugin failed for it. */
  private readonly handles = new Map<string, StoreHandle | null>();
  private readonly pending = new Map<
    string,
    { writer: Writer; timer: ReturnType<typeof setTimeout> }
  >();
  private readonly chains = new Map<string, Promise<void>>();
  /** The writer of a file whose last write failed, tried again by the next flush. */
  private readonly failed = new Map<string, Writer>();
  private failing = false;
  onSaveFailed?: (error: unknown) => void;
  onSaveRecovered?: () => void;

  constructor(options: PersistenceOptions = {}) {
    this.open = options.open ?? ((path, o) => StoreFile.load(path, o));
    this.storage = options.storage ?? defaultStorage;
    this.debounceMs = options.debounceMs ?? SAVE_DEBOUNCE_MS;
    this.onSaveFailed = options.onSaveFailed;
    this.onSaveRecovered = options.onSaveRecovered;
  }

  /** Local storage, or undefined when it cannot be reached. */
  storageArea(): KeyValueStorage | undefined {
    try {
      return this.storage();
    } catch {
      return undefined;
    }
  }

  /** The payload under the key "state", or null; the local copy when the plugin fails. */
  async loadStoreFile(name: string): Promise<unknown> {
    try {
      const handle = await this.open(name, { autoSave: false, defaults: {} });
      const value = await handle.get("state");
      this.handles.set(name, handle);
      return value ?? null;
    } catch (error) {
      console.error(`store file ${name} unavailable, using local storage`, error);
      this.handles.set(name, null);
      try {
        const text = this.storageArea()?.getItem(fallbackKey(name));
        return text == null ? null : JSON.parse(text);
      } catch {
        return null;
      }
    }
  }

  /** Writes the payload; rejects when it could not be stored. */
  async saveStoreFile(name: string, payload: unknown): Promise<void> {
    let handle = this.handles.get(name);
    if (handle === undefined) {
      // Saved before it was loaded: open it now, with the same fallback rule as the load.
      try {
        handle = await this.open(name, { autoSave: false, defaults: {} });
      } catch {
        handle = null;
      }
      this.handles.set(name, handle);
    }
    if (handle) {
      await handle.set("state", payload);
      await handle.save();
      return;
    }
    const storage = this.storageArea();
    if (!storage) throw new Error("local storage unavailable");
    storage.setItem(fallbackKey(name), JSON.stringify(payload));
  }

  /** Removes the payload (the key "state", or the local copy); rejects when it could not. */
  async clearStoreFile(name: string): Promise<void> {
    const handle = this.handles.get(name);
    if (handle) {
      await handle.delete("state");
      await handle.save();
      return;
    }
    if (handle === undefined) {
      try {
        const opened = await this.open(name, { autoSave: false, defaults: {} });
        this.handles.set(name, opened);
        await opened.delete("state");
        await opened.save();
        return;
      } catch {
        this.handles.set(name, null);
      }
    }
    const storage = this.storageArea();
    if (!storage) throw new Error("local storage unavailable");
    storage.removeItem?.(fallbackKey(name));
  }

  /** True when the file is written to local storage instead of the store plugin. */
  isFallback(name: string): boolean {
    return this.handles.get(name) === null;
  }

  /** Makes writer the file's pending writer and (re)starts its timer. */
  scheduleSave(name: string, writer: Writer): void {
    const current = this.pending.get(name);
    if (current) clearTimeout(current.timer);
    const timer = setTimeout(() => {
      const entry = this.pending.get(name);
      if (!entry || entry.timer !== timer) return;
      this.pending.delete(name);
      void this.run(name, entry.writer);
    }, this.debounceMs);
    this.pending.set(name, { writer, timer });
  }

  /** Runs the writer after every earlier write of the same file; never rejects. */
  private run(name: string, writer: Writer): Promise<void> {
    const previous = this.chains.get(name) ?? Promise.resolve();
    const next = previous.then(async () => {
      try {
        await writer();
        this.failed.delete(name);
        if (this.failing && this.failed.size === 0) {
          this.failing = false;
          this.tell(() => this.onSaveRecovered?.());
        }
      } catch (error) {
        console.error(`saving ${name} failed`, error);
        this.failed.set(name, writer);
        if (!this.failing) {
          this.failing = true;
          this.tell(() => this.onSaveFailed?.(error));
        }
      }
    });
    this.chains.set(name, next);
    void next.then(() => {
      if (this.chains.get(name) === next) this.chains.delete(name);
    });
    return next;
  }

  /**
   * Runs every pending writer now, retries files whose last write failed, and waits for
   * every write already under way. Resolves true when all of them stored their payload.
   */
  async flushSaves(): Promise<boolean> {
    const writers = new Map<string, Writer>(this.failed);
    for (const [name, entry] of this.pending) {
      clearTimeout(entry.timer);
      writers.set(name, entry.writer);
    }
    this.pending.clear();
    for (const [name, writer] of writers) void this.run(name, writer);
    await Promise.all([...this.chains.values()]);
    return this.failed.size === 0;
  }

  private tell(notice: () => void): void {
    try {
      notice();
    } catch (error) {
      // A notice that fails must not break the chain of writes.
      console.error("save notice failed", error);
    }
  }

  /** True while a write is scheduled or running. */
  busy(): boolean {
    return this.pending.size > 0 || this.chains.size > 0;
  }
}
