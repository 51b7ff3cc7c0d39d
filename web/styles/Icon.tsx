import type { ReactNode } from "react";

/** A 16-pixel line icon in the text colour; children are its shapes. */
export function Icon({ children }: { children: ReactNode }) {
  return (
    <svg
      width="16"
      height="16"
      viewBox="0 0 16 16"
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
    >
      {children}
    </svg>
  );
}
