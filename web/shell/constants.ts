/** Timing constants shared by the page, in one place so that tests with fake timers agree. */

/** Quiet time after the last change of a store file before it is written. */
export const SAVE_DEBOUNCE_MS = 500;
/** Quiet time after a change of synced content before the sync runs. */
export const SYNC_DEBOUNCE_MS = 5_000;
/** Interval of the periodic sync. */
export const SYNC_INTERVAL_MS = 60_000;
/** How long a notice stays. */
export const TOAST_MS = 3_500;
/** How long an error notice stays. */
export const TOAST_ERROR_MS = 7_000;
/** How long the "saved" note stays after Ctrl+S. */
export const SAVED_NOTE_MS = 1_800;
/** Automatic update checks run at most this often. */
export const UPDATE_CHECK_MIN_GAP_MS = 86_400_000;
/** Tick of the automatic update checks. */
export const UPDATE_TICK_MS = 3_600_000;
