/**
 * Line diff: a longest-common-subsequence comparison of two texts line by line, with the
 * common prefix and suffix taken off first and the quadratic table bounded. Pure functions.
 */

export type DiffOp =
  | { kind: "same"; text: string }
  | { kind: "del"; text: string }
  | { kind: "add"; text: string }
  | { kind: "gap"; hidden: number };

/** Above this many table cells the middle is shown as removed, then added. */
const MAX_CELLS = 4_000_000;

/** Lines are split at "\n" only; a carriage return stays part of its line. */
function lines(text: string): string[] {
  return text.split("\n");
}

export function lineDiff(oldText: string, newText: string): DiffOp[] {
  const a = lines(oldText);
  const b = lines(newText);
  let p = 0;
  const shorter = Math.min(a.length, b.length);
  while (p < shorter && a[p] === b[p]) p++;
  let ea = a.length;
  let eb = b.length;
  while (ea > p && eb > p && a[ea - 1] === b[eb - 1]) {
    ea--;
    eb--;
  }

  const ops: DiffOp[] = [];
  for (let k = 0; k < p; k++) ops.push({ kind: "same", text: a[k] });
  const m = ea - p;
  const n = eb - p;
  if (m * n > MAX_CELLS) {
    for (let k = p; k < ea; k++) ops.push({ kind: "del", text: a[k] });
    for (let k = p; k < eb; k++) ops.push({ kind: "add", text: b[k] });
  } else if (m > 0 || n > 0) {
    middle(a, b, p, m, n, ops);
  }
  for (let k = ea; k < a.length; k++) ops.push({ kind: "same", text: a[k] });
  return ops;
}

/** The middle parts a[p, p+m) and b[p, p+n) compared through an LCS table. */
function middle(a: string[], b: string[], p: number, m: number, n: number, ops: DiffOp[]): void {
  // Lines as small integers, so that the table loop compares numbers, not strings.
  const ids = new Map<string, number>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) ids.set(line, (id = ids.size));
    return id;
  };
  const ma = new Int32Array(m);
  const nb = new Int32Array(n);
  for (let i = 0; i < m; i++) ma[i] = idOf(a[p + i]);
  for (let j = 0; j < n; j++) nb[j] = idOf(b[p + j]);

  const w = n + 1;
  const table = lcsTable(ma, nb);

  let i = 0;
  let j = 0;
  while (i < m && j < n) {
    if (ma[i] === nb[j]) {
      ops.push({ kind: "same", text: a[p + i] });
      i++;
      j++;
    } else if (table[(i + 1) * w + j] >= table[i * w + j + 1]) {
      ops.push({ kind: "del", text: a[p + i] });
      i++;
    } else {
      ops.push({ kind: "add", text: b[p + j] });
      j++;
    }
  }
  for (; i < m; i++) ops.push({ kind: "del", text: a[p + i] });
  for (; j < n; j++) ops.push({ kind: "add", text: b[p + j] });
}

/**
 * L[i][j], the length of the longest common subsequence of ma[i..] and nb[j..], at
 * i * (n + 1) + j; the last row and column stay 0. A function of its own so that the
 * engine optimises this loop alone.
 */
function lcsTable(ma: Int32Array, nb: Int32Array): Uint16Array {
  const m = ma.length;
  const n = nb.length;
  const w = n + 1;
  // A common subsequence is no longer than the shorter side, which the cell bound keeps at
  // 2,000 lines: 16 bits hold every length and halve the memory the loop walks.
  const table = new Uint16Array((m + 1) * w);
  // Filled from the end; the cell to the right and the diagonal are carried in locals, so
  // each cell costs one read of the row below and one write.
  for (let i = m - 1; i >= 0; i--) {
    const row = i * w;
    const below = row + w;
    const line = ma[i];
    let right = 0;
    let diagonal = 0;
    for (let j = n - 1; j >= 0; j--) {
      const down = table[below + j];
      const cell = line === nb[j] ? diagonal + 1 : down >= right ? down : right;
      table[row + j] = cell;
      right = cell;
      diagonal = down;
    }
  }

  return table;
}

/** Unchanged rows farther than `context` rows from any change folded into `gap` rows. */
export function diffWithContext(ops: readonly DiffOp[], context = 2): DiffOp[] {
  const marked = new Uint8Array(ops.length);
  ops.forEach((op, k) => {
    if (op.kind === "same") return;
    const last = Math.min(ops.length - 1, k + context);
    for (let m = Math.max(0, k - context); m <= last; m++) marked[m] = 1;
  });
  const out: DiffOp[] = [];
  let skipped = 0;
  ops.forEach((op, k) => {
    if (!marked[k]) {
      skipped++;
      return;
    }
    if (skipped > 0) out.push({ kind: "gap", hidden: skipped });
    skipped = 0;
    out.push(op);
  });
  if (skipped > 0) out.push({ kind: "gap", hidden: skipped });
  return out;
}

export function diffHasChanges(ops: readonly DiffOp[]): boolean {
  return ops.some((op) => op.kind !== "same");
}
