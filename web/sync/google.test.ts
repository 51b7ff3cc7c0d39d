import { describe, expect, it } from "vitest";
import type { HttpOptions, HttpResult } from "../bridge/bridge";
import {
  base64url,
  driveClient,
  emailFromIdToken,
  formEncode,
  googleSignIn,
  signInConfigured,
  type GoogleDeps,
  type GoogleTokens,
  type SignInConfig,
} from "./google";

const config: SignInConfig = {
  clientId: "id-1.apps",
  clientSecret: "s3cr3t",
  accountHost: "accounts.example",
  tokenHost: "oauth.example",
  apiHost: "api.example",
};

interface Call {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string;
}

/** A provider of the test's own: each request is answered by the first matching route. */
class FakeProvider {
  calls: Call[] = [];
  now = 1_000_000;
  opened: string[] = [];
  routes: { match: (c: Call) => boolean; answer: (c: Call) => HttpResult | Error }[] = [];
  waitResult: string | Error = "the-code";

  on(match: (c: Call) => boolean, answer: (c: Call) => HttpResult | Error) {
    this.routes.unshift({ match, answer });
    return this;
  }
  deps(): GoogleDeps {
    return {
      http: async (url: string, options: HttpOptions = {}) => {
        const call = {
          url,
          method: options.method ?? "GET",
          headers: options.headers ?? {},
          body: options.body ?? "",
        };
        this.calls.push(call);
        const route = this.routes.find((r) => r.match(call));
        const answer = route ? route.answer(call) : { status: 599, text: "" };
        if (answer instanceof Error) throw answer;
        return answer;
      },
      googleStart: async () => 40123,
      googleWait: async () => {
        if (this.waitResult instanceof Error) throw this.waitResult;
        return this.waitResult;
      },
      openUrl: async (url) => {
        this.opened.push(url);
      },
      now: () => this.now,
    };
  }
}

const json = (status: number, value: unknown): HttpResult => ({
  status,
  text: JSON.stringify(value),
});
const isToken = (c: Call) => c.url === "https://oauth.example/token";
const form = (c: Call) => Object.fromEntries(new URLSearchParams(c.body));

async function codeOf(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
    return "ok";
  } catch (error) {
    return (error as Error).message;
  }
}

describe("helpers", () => {
  it("encodes forms, base64url and id tokens", () => {
    expect(formEncode({ a: "x y", "b&": "ü/*!'()~" })).toBe("a=x%20y&b%26=%C3%BC%2F*!'()~");
    expect(base64url(new Uint8Array([251, 255, 191]))).toBe("-_-_");
    expect(base64url(new Uint8Array([1]))).toBe("AQ");
    const claims = btoa(JSON.stringify({ email: "ü@example.org" }).replace(/ü/, "\u00c3\u00bc"));
    const token = `h.${claims.replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_")}.sig`;
    expect(emailFromIdToken(token)).toBe("ü@example.org");
    for (const bad of [undefined, "", "a", "a.!!.c", `a.${btoa("[1]")}.c`]) {
      expect(emailFromIdToken(bad)).toBeUndefined();
    }
    expect(signInConfigured({ ...config, clientId: "" })).toBe(false);
    expect(signInConfigured(config)).toBe(true);
  });
});

describe("googleSignIn", () => {
  it("opens the consent page with a PKCE challenge and exchanges the code with its verifier", async () => {
    const provider = new FakeProvider().on(isToken, () =>
      json(200, { refresh_token: "r1", access_token: "a1", expires_in: 100 }),
    );
    const tokens = await googleSignIn(config, provider.deps());
    expect(tokens).toEqual({ refresh: "r1", access: "a1", exp: 1_000_000 + 100_000 });

    const opened = new URL(provider.opened[0]);
    expect(`${opened.origin}${opened.pathname}`).toBe("https://accounts.example/o/oauth2/v2/auth");
    expect([...opened.searchParams.keys()]).toEqual([
      "client_id",
      "redirect_uri",
      "response_type",
      "scope",
      "code_challenge",
      "code_challenge_method",
      "state",
      "access_type",
      "prompt",
    ]);
    const params = Object.fromEntries(opened.searchParams);
    expect(params.redirect_uri).toBe("http://127.0.0.1:40123");
    expect(params.scope).toBe("openid email https://api.example/auth/drive.appdata");
    expect(params.state).toMatch(/^[A-Za-z0-9_-]{22}$/);

    const exchange = form(provider.calls[0]);
    expect(Object.keys(exchange)).toEqual([
      "code",
      "client_id",
      "client_secret",
      "redirect_uri",
      "grant_type",
      "code_verifier",
    ]);
    expect(exchange.code).toBe("the-code");
    expect(exchange.code_verifier).toMatch(/^[A-Za-z0-9_-]{64}$/);
    const digest = await crypto.subtle.digest(
      "SHA-256",
      new TextEncoder().encode(exchange.code_verifier),
    );
    expect(params.code_challenge).toBe(base64url(new Uint8Array(digest)));
    expect(provider.calls[0].headers["Content-Type"]).toBe("application/x-www-form-urlencoded");
  });

  it("fails with the code of each cause", async () => {
    const cases: [string, (p: FakeProvider) => void, SignInConfig?][] = [
      ["config", () => {}, { ...config, clientId: "" }],
      ["denied", (p) => (p.waitResult = new Error("denied"))],
      ["state", (p) => (p.waitResult = new Error("state"))],
      ["timeout", (p) => (p.waitResult = new Error("timeout"))],
      ["net", (p) => (p.waitResult = new Error("io"))],
      ["net", (p) => p.on(isToken, () => new Error("transport"))],
      ["auth", (p) => p.on(isToken, () => json(400, { error: "invalid_grant" }))],
      ["auth", (p) => p.on(isToken, () => json(200, { access_token: "a" }))],
    ];
    for (const [want, arrange, cfg] of cases) {
      const provider = new FakeProvider().on(isToken, () => json(200, { refresh_token: "r" }));
      arrange(provider);
      expect(await codeOf(googleSignIn(cfg ?? config, provider.deps())), want).toBe(want);
    }
  });

  it("gives an hour without expires_in and an e-mail from the id token", async () => {
    const claims = btoa(JSON.stringify({ email: "a@b.c" }));
    const provider = new FakeProvider().on(isToken, () =>
      json(200, { refresh_token: "r", access_token: "a", id_token: `x.${claims}.y` }),
    );
    expect(await googleSignIn(config, provider.deps())).toEqual({
      refresh: "r",
      access: "a",
      exp: 1_000_000 + 3_600_000,
      email: "a@b.c",
    });
  });
});

describe("driveClient", () => {
  const fresh: GoogleTokens = { refresh: "r", access: "a0", exp: 1_000_000 + 120_000 };
  const isFind = (c: Call) => c.url.startsWith("https://api.example/drive/v3/files?");
  const isMedia = (c: Call) => c.url === "https://api.example/drive/v3/files/F1?alt=media";
  const setup = (tokens = fresh) => {
    const provider = new FakeProvider();
    const stored: GoogleTokens[] = [];
    const client = driveClient(
      tokens,
      async (t) => {
        stored.push(t);
      },
      "kavrin.kvsync",
      config,
      provider.deps(),
    );
    return { provider, stored, client };
  };

  it("finds and reads the file with the access token as it is", async () => {
    const { provider, client, stored } = setup();
    provider
      .on(isFind, () => json(200, { files: [{ id: "F1" }] }))
      .on(isMedia, () => ({ status: 200, text: "file text" }));
    expect(await client.read()).toBe("file text");
    expect(await client.read()).toBe("file text");
    expect(provider.calls.filter(isFind)).toHaveLength(1);
    const find = new URL(provider.calls[0].url);
    expect(find.searchParams.get("q")).toBe("name='kavrin.kvsync' and trashed=false");
    expect(provider.calls[0].url).toContain(
      "spaces=appDataFolder&q=name%3D'kavrin.kvsync'%20and%20trashed%3Dfalse&orderBy=modifiedTime%20desc&pageSize=1&fields=files(id)",
    );
    expect(provider.calls.every((c) => c.headers.Authorization === "Bearer a0")).toBe(true);
    expect(stored).toEqual([]);
  });

  it("renews a token that expires within a minute and stores it before using it", async () => {
    const { provider, client, stored } = setup({ ...fresh, exp: 1_000_000 + 59_000 });
    provider
      .on(isToken, () => json(200, { access_token: "a1", expires_in: 10 }))
      .on(isFind, () => json(200, { files: [] }));
    expect(await client.read()).toBeNull();
    expect(form(provider.calls[0])).toEqual({
      client_id: "id-1.apps",
      client_secret: "s3cr3t",
      refresh_token: "r",
      grant_type: "refresh_token",
    });
    expect(stored).toEqual([{ refresh: "r", access: "a1", exp: 1_010_000 }]);
    expect(provider.calls[1].headers.Authorization).toBe("Bearer a1");
  });

  it("retries a 401 once after a forced renewal; a second 401 or a 403 is auth", async () => {
    const { provider, client } = setup();
    let finds = 0;
    provider
      .on(isToken, () => json(200, { access_token: "a1" }))
      .on(isFind, () => (++finds === 1 ? json(401, {}) : json(200, { files: [] })));
    expect(await client.read()).toBeNull();
    expect(provider.calls.map((c) => c.headers.Authorization ?? "token")).toEqual([
      "Bearer a0",
      "token",
      "Bearer a1",
    ]);

    for (const [status, calls] of [
      [401, 3],
      [403, 1],
    ] as const) {
      const again = setup();
      again.provider
        .on(isToken, () => json(200, { access_token: "a1" }))
        .on(isFind, () => json(status, {}));
      expect(await codeOf(again.client.read())).toBe("auth");
      expect(again.provider.calls).toHaveLength(calls);
    }
  });

  it("turns a refused renewal into auth and a failing one into net", async () => {
    for (const [answer, want] of [
      [json(400, {}), "auth"],
      [json(401, {}), "auth"],
      [json(500, {}), "net"],
      [json(200, {}), "net"],
    ] as const) {
      const { provider, client } = setup({ ...fresh, exp: 0 });
      provider.on(isToken, () => answer);
      expect(await codeOf(client.read())).toBe(want);
    }
  });

  it("creates the file when there is none, then patches it", async () => {
    const { provider, client } = setup();
    provider
      .on(isFind, () => json(200, { files: [] }))
      .on(
        (c) => c.method === "POST" && c.url.startsWith("https://api.example/upload/"),
        () => json(200, { id: "F1" }),
      )
      .on(
        (c) => c.method === "PATCH",
        () => ({ status: 200, text: "{}" }),
      );
    await client.write("one");
    const create = provider.calls[1];
    expect(create.url).toBe(
      "https://api.example/upload/drive/v3/files?uploadType=multipart&fields=id",
    );
    const boundary = create.headers["Content-Type"].replace("multipart/related; boundary=", "");
    expect(boundary).toMatch(/^kv[A-Za-z0-9_-]{16}$/);
    expect(create.body).toBe(
      `--${boundary}\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n` +
        `{"name":"kavrin.kvsync","parents":["appDataFolder"]}\r\n` +
        `--${boundary}\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\none\r\n--${boundary}--`,
    );
    await client.write("two");
    const patch = provider.calls[2];
    expect(patch.url).toBe("https://api.example/upload/drive/v3/files/F1?uploadType=media");
    expect(patch.body).toBe("two");
    expect(patch.headers["Content-Type"]).toBe("text/plain; charset=UTF-8");
  });

  it("falls back to creating when the file vanished, and forgets a file gone on read", async () => {
    const { provider, client } = setup();
    provider
      .on(isFind, () => json(200, { files: [{ id: "F1" }] }))
      .on(isMedia, () => ({ status: 404, text: "" }));
    expect(await client.read()).toBeNull();
    provider
      .on(
        (c) => c.method === "PATCH",
        () => ({ status: 404, text: "" }),
      )
      .on(
        (c) => c.method === "POST",
        () => json(200, { id: "F2" }),
      );
    await client.write("x");
    expect(provider.calls.map((c) => `${c.method} ${c.url.split("?")[0]}`)).toEqual([
      "GET https://api.example/drive/v3/files",
      "GET https://api.example/drive/v3/files/F1",
      "GET https://api.example/drive/v3/files",
      "PATCH https://api.example/upload/drive/v3/files/F1",
      "POST https://api.example/upload/drive/v3/files",
    ]);
  });

  it("revokes without authorization and ignores every failure", async () => {
    const { provider, client } = setup({ ...fresh, refresh: "r/+" });
    provider.on(
      () => true,
      () => new Error("down"),
    );
    await client.revoke();
    expect(provider.calls[0].url).toBe("https://oauth.example/revoke?token=r%2F%2B");
    expect(provider.calls[0].headers.Authorization).toBeUndefined();
  });
});
