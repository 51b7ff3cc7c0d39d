/** The editor extensions of one tab: its linked ranges and the format keys. */
import type { Extension } from "@codemirror/state";
import { anchorExtensions } from "../anchors";
import type { Tab } from "../store";
import { formatKeys } from "./formatCommands";

export function tabExtensions(tab: Pick<Tab, "id" | "anchors">): Extension {
  return [anchorExtensions(tab.id, tab.anchors), formatKeys];
}
