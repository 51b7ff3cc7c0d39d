/** The editor extensions of one tab: its linked ranges, the format keys and the fence lines. */
import type { Extension } from "@codemirror/state";
import { anchorExtensions } from "../anchors";
import type { Tab } from "../store";
import { fenceLinesField } from "./fenceLines";
import { formatKeys } from "./formatCommands";

export function tabExtensions(tab: Pick<Tab, "id" | "anchors">): Extension {
  return [anchorExtensions(tab.id, tab.anchors), formatKeys, fenceLinesField];
}
