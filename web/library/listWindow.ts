/**
 * The library lists only the entries near the visible part of the sidebar: every entry has the
 * same height, so the rows to draw follow from the scroll position alone, and a keystroke in the
 * search redraws a screenful of rows, not the whole library.
 */
import { useEffect, useState, type RefObject } from "react";

/** Height of a row and of a folder header, in pixels (the style sheet holds them to it). */
export const ENTRY_HEIGHT = 28;
/** Entries drawn beyond each edge of the visible part, so a quick scroll shows no gap. */
const OVERSCAN = 20;
/** What is drawn before the list has been laid out (and in a view without layout). */
const UNMEASURED = 80;

export interface ListWindow {
  first: number;
  /** One past the last entry drawn. */
  end: number;
}

/** The entries to draw for a list starting `offset` pixels into a scrolled view. */
export function listWindow(
  count: number,
  scrollTop: number,
  viewHeight: number,
  offset: number,
): ListWindow {
  if (viewHeight <= 0) return { first: 0, end: Math.min(count, UNMEASURED) };
  const top = scrollTop - offset;
  const first = Math.max(0, Math.floor(top / ENTRY_HEIGHT) - OVERSCAN);
  const end = Math.min(count, Math.ceil((top + viewHeight) / ENTRY_HEIGHT) + OVERSCAN);
  return { first: Math.min(first, end), end };
}

/** The window of a list element inside its scrolling ancestor, following scrolls and resizes. */
export function useListWindow(list: RefObject<HTMLElement | null>, count: number): ListWindow {
  const [view, setView] = useState({ scrollTop: 0, height: 0, offset: 0 });
  useEffect(() => {
    const element = list.current;
    const scroller = element?.closest<HTMLElement>(".side-scroll") ?? element?.parentElement;
    if (!element || !scroller) return;
    const measure = () => {
      const offset =
        element.getBoundingClientRect().top -
        scroller.getBoundingClientRect().top +
        scroller.scrollTop;
      setView((last) =>
        last.scrollTop === scroller.scrollTop &&
        last.height === scroller.clientHeight &&
        last.offset === offset
          ? last
          : { scrollTop: scroller.scrollTop, height: scroller.clientHeight, offset },
      );
    };
    measure();
    scroller.addEventListener("scroll", measure, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(scroller);
    return () => {
      scroller.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, [list]);
  return listWindow(count, view.scrollTop, view.height, view.offset);
}
