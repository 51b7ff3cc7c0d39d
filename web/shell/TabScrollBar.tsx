/** The tab strip's own horizontal scroll bar; the list's native bar is hidden by the style sheet. */
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from "react";

export interface ThumbState {
  shown: boolean;
  left: number;
  width: number;
}

export const HIDDEN_THUMB: ThumbState = { shown: false, left: 0, width: 0 };
const MIN_THUMB = 28;

interface Metrics {
  scrollWidth: number;
  clientWidth: number;
  scrollLeft: number;
}

/** Where the thumb sits for the list's scroll metrics. */
export function measureThumb(m: Metrics): ThumbState {
  const overflow = m.scrollWidth - m.clientWidth;
  if (overflow <= 1) return HIDDEN_THUMB;
  const width = Math.max(MIN_THUMB, (m.clientWidth * m.clientWidth) / m.scrollWidth);
  return { shown: true, left: ((m.clientWidth - width) * m.scrollLeft) / overflow, width };
}

/** Only a change of the shown flag or a move of half a pixel or more is worth a redraw. */
export function thumbChanged(a: ThumbState, b: ThumbState): boolean {
  return (
    a.shown !== b.shown || Math.abs(a.left - b.left) >= 0.5 || Math.abs(a.width - b.width) >= 0.5
  );
}

export function TabScrollBar({
  list,
  watch,
}: {
  list: { current: HTMLElement | null };
  watch: string;
}) {
  const [thumb, setThumb] = useState<ThumbState>(HIDDEN_THUMB);
  const track = useRef<HTMLDivElement>(null);
  const drag = useRef<{ x: number; scroll: number } | null>(null);

  const measure = useRef(() => {
    const el = list.current;
    if (!el) return;
    const next = measureThumb(el);
    setThumb((prev) => (thumbChanged(prev, next) ? next : prev));
  });

  useEffect(() => {
    const el = list.current;
    if (!el) return;
    const update = measure.current;
    el.addEventListener("scroll", update, { passive: true });
    window.addEventListener("resize", update);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(update);
    observer?.observe(el);
    update();
    return () => {
      el.removeEventListener("scroll", update);
      window.removeEventListener("resize", update);
      observer?.disconnect();
    };
  }, [list]);

  useLayoutEffect(() => {
    const frame = requestAnimationFrame(measure.current);
    return () => cancelAnimationFrame(frame);
  }, [watch]);

  const overflowOf = (el: HTMLElement) => el.scrollWidth - el.clientWidth;
  const span = (el: HTMLElement) => Math.max(1, el.clientWidth - thumb.width);

  const onTrackDown = (event: PointerEvent<HTMLDivElement>) => {
    const el = list.current;
    if (!el || event.target !== track.current) return;
    const left = track.current.getBoundingClientRect().left;
    el.scrollLeft = ((event.clientX - left - thumb.width / 2) / span(el)) * overflowOf(el);
  };
  const onThumbDown = (event: PointerEvent<HTMLDivElement>) => {
    const el = list.current;
    if (!el) return;
    event.preventDefault();
    event.stopPropagation();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { x: event.clientX, scroll: el.scrollLeft };
  };
  const onThumbMove = (event: PointerEvent<HTMLDivElement>) => {
    const el = list.current;
    const start = drag.current;
    if (!el || !start) return;
    el.scrollLeft = start.scroll + ((event.clientX - start.x) * overflowOf(el)) / span(el);
  };
  const endDrag = () => {
    drag.current = null;
  };

  return (
    <div
      ref={track}
      className={thumb.shown ? "tab-scroll on" : "tab-scroll"}
      aria-hidden="true"
      onPointerDown={onTrackDown}
    >
      <div
        className="tab-scroll-thumb"
        style={{ left: `${thumb.left}px`, width: `${thumb.width}px` }}
        onPointerDown={onThumbDown}
        onPointerMove={onThumbMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      />
    </div>
  );
}
