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

/**
 * The middle parts a[p, p+m) and b[p, p+n) compared through an LCS table. The table is held
 * as bit rows (see lcsRows): the same lengths as the cell table, read back by counting bits,
 * so the walk and its tie-break are those of the cell table.
 */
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

  const words = (n + 31) >>> 5;
  const rows = lcsRows(ma, nb, ids.size);
  // L[r][j] - L[r][j + 1]: 1 when the bit of column j in row r is clear.
  const step = (r: number, j: number) => {
    const k = n - 1 - j;
    return (~rows[r * words + (k >>> 5)] >>> (k & 31)) & 1;
  };
  // L[r][j], counted from the bit row.
  const length = (r: number, j: number) => {
    const count = n - j;
    const base = r * words;
    const full = count >>> 5;
    let ones = 0;
    for (let w = 0; w < full; w++) ones += popcount(rows[base + w]);
    const rest = count & 31;
    if (rest !== 0) ones += popcount(rows[base + full] & ((1 << rest) - 1));
    return count - ones;
  };

  let i = 0;
  let j = 0;
  // here = L[i][j], below = L[i + 1][j], kept up to date as the walk moves.
  let here = m > 0 && n > 0 ? length(0, 0) : 0;
  let below = m > 0 && n > 0 ? length(1, 0) : 0;
  while (i < m && j < n) {
    if (ma[i] === nb[j]) {
      ops.push({ kind: "same", text: a[p + i] });
      here = below - step(i + 1, j);
      i++;
      j++;
      below = i < m && j < n ? length(i + 1, j) : 0;
    } else if (below >= here - step(i, j)) {
      ops.push({ kind: "del", text: a[p + i] });
      here = below;
      i++;
      below = i < m ? length(i + 1, j) : 0;
    } else {
      ops.push({ kind: "add", text: b[p + j] });
      here -= step(i, j);
      below -= step(i + 1, j);
      j++;
    }
  }
  for (; i < m; i++) ops.push({ kind: "del", text: a[p + i] });
  for (; j < n; j++) ops.push({ kind: "add", text: b[p + j] });
}

function popcount(x: number): number {
  x -= (x >>> 1) & 0x55555555;
  x = (x & 0x33333333) + ((x >>> 2) & 0x33333333);
  x = (x + (x >>> 4)) & 0x0f0f0f0f;
  return Math.imul(x, 0x01010101) >>> 24;
}

/**
 * The LCS table as one bit row per i (bit-parallel LCS, after Allison and Dix): bit k of row i
 * stands for column j = n - 1 - k and is clear when L[i][j] = L[i][j + 1] + 1, where L[i][j] is
 * the length of the longest common subsequence of ma[i..] and nb[j..]. So L[i][j] is the
 * number of clear bits among the low n - j; row m is all set (L = 0). Each row costs a few
 * word operations per 32 columns instead of one step per cell.
 */
function lcsRows(ma: Int32Array, nb: Int32Array, idCount: number): Int32Array {
  const m = ma.length;
  const n = nb.length;
  const words = (n + 31) >>> 5;
  // The columns holding each line of nb, as bits, for the lines that occur there.
  const slot = new Int32Array(idCount).fill(-1);
  let slots = 0;
  for (let j = 0; j < n; j++) if (slot[nb[j]] < 0) slot[nb[j]] = slots++;
  const matches = new Int32Array(slots * words);
  for (let j = 0; j < n; j++) {
    const k = n - 1 - j;
    matches[slot[nb[j]] * words + (k >>> 5)] |= 1 << (k & 31);
  }

  const rows = new Int32Array((m + 1) * words);
  rows.fill(-1, m * words);
  for (let i = m - 1; i >= 0; i--) {
    const row = i * words;
    const below = row + words;
    const s = slot[ma[i]];
    if (s < 0) {
      // A line that nb does not hold changes no length.
      rows.copyWithin(row, below, below + words);
      continue;
    }
    const match = s * words;
    // V' = (V + U) | (V - U) with U = V & match; U is a subset of V, so V - U = V ^ U.
    let carry = 0;
    for (let w = 0; w < words; w++) {
      const v = rows[below + w] >>> 0;
      const u = (v & matches[match + w]) >>> 0;
      const sum = v + u + carry;
      carry = sum > 0xffffffff ? 1 : 0;
      rows[row + w] = sum | (v ^ u);
    }
  }
  return rows;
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
