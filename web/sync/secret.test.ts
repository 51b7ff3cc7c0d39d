import { describe, expect, it } from "vitest";
import { generateSyncSecret, normalizeSyncSecret } from "./secret";

describe("the sync secret", () => {
  it("is new each time and in its stored form", () => {
    const first = generateSyncSecret();
    expect(first).toMatch(/^[A-Z2-7]{4}(-[A-Z2-7]{4}){7}$/);
    expect(generateSyncSecret()).not.toBe(first);
    expect(normalizeSyncSecret(first)).toBe(first);
  });

  it("takes a typed secret in any spacing and case, and nothing else", () => {
    const secret = "ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23-4567";
    expect(normalizeSyncSecret(" abcd efgh-ijkl mnop\tqrstuvwx yz23 4567 ")).toBe(secret);
    for (const bad of ["", "correct horse battery staple", secret.slice(0, -1), `${secret}A`]) {
      expect(normalizeSyncSecret(bad), bad).toBeNull();
    }
    expect(normalizeSyncSecret(secret.replace("A", "1")), "1 is not base32").toBeNull();
  });
});
