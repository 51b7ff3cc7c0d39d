/** A local storage in memory for page tests; `broken` makes every call throw, as a blocked one. */
export class MemoryStorage {
  readonly items: Map<string, string>;
  broken = false;

  constructor(initial: Record<string, string> = {}) {
    this.items = new Map(Object.entries(initial));
  }

  getItem(key: string): string | null {
    if (this.broken) throw new Error("storage unavailable");
    return this.items.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    if (this.broken) throw new Error("storage unavailable");
    this.items.set(key, value);
  }

  /** A storage whose every call throws. */
  static broken(): MemoryStorage {
    const storage = new MemoryStorage();
    storage.broken = true;
    return storage;
  }
}
