/**
 * The four domain-separation labels of the team protocol. Every client of a team must use
 * exactly these texts: changing one makes every existing team unreadable. Never edit them.
 */

/** Member ids: hashed together with the two public keys (17 characters). */
export const MEMBER_LABEL = "kavrin.member.v01";
/** Sealed item texts: additional data of the content encryption (15 characters). */
export const AREA_LABEL = "kavrin.area.v01";
/** Wrapped area keys: key derivation info and additional data (15 characters). */
export const WRAP_LABEL = "kavrin.wrap.v01";
/** Password-protected private keys: additional data (18 characters). */
export const PROTECT_LABEL = "kavrin.protect.v01";
