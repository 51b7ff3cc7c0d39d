import { diffHasChanges, diffWithContext, lineDiff } from "./diff";
import type { Translate } from "./texts";

const MARKS = { same: "", del: "\u2212", add: "+" } as const;

/** The line diff of two texts with two rows of context, or nothing when no line changed. */
export function DiffView({ before, after, t }: { before: string; after: string; t: Translate }) {
  const ops = lineDiff(before, after);
  // The empty line after a final line break is not shown.
  while (ops.length > 1) {
    const last = ops[ops.length - 1];
    if (last.kind !== "same" || last.text !== "") break;
    ops.pop();
  }
  if (!diffHasChanges(ops)) return null;
  return (
    <div className="ref-diff" data-import="diff">
      {diffWithContext(ops).map((op, k) =>
        op.kind === "gap" ? (
          <div key={k} className="diff-line gap">
            {t("anc.diffGap", { n: op.hidden })}
          </div>
        ) : (
          <div key={k} className={`diff-line ${op.kind}`}>
            <span className="diff-mark">{MARKS[op.kind]}</span>
            <span className="diff-text">{op.text === "" ? " " : op.text}</span>
          </div>
        ),
      )}
    </div>
  );
}
