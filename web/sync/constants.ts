/**
 * The fixed texts of the sync file. Every device that shares a sync file must use exactly these:
 * changing a label makes every existing sync file unreadable and every Sync ID different.
 * Never edit them. (The sync's timing constants live with the page's others, shell/constants.)
 */

/** Name of the sync file, in a folder and in the cloud drive. */
export const SYNC_FILE_NAME = "kavrin.kvsync";
/** The envelope's `format` value. */
export const SYNC_FORMAT = "kavrin-sync";
/** The envelope's format version. */
export const SYNC_VERSION = 1;
/** Key derivation info of the file key (22 characters). */
export const SYNC_LABEL = "kavrin.sync.file.v0001";
/** Hashed before the secret for the Sync ID (23 characters). */
export const SYNC_ID_LABEL = "kavrin.sync.syncid.v001";
