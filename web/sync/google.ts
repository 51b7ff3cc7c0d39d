/**
 * Cloud sign-in (OAuth 2.0 for installed applications: authorization code with PKCE, loopback
 * redirect through the host's listener) and the drive client that reads and writes the one sync
 * file in the drive's hidden application-data folder. Every request goes through the host's
 * HTTP plugin; the browser is opened through the system's URL handler.
 */
import { bridge, type HttpOptions, type HttpResult } from "../bridge/bridge";
import { toBase64 } from "./syncFile";

/** The installed-application client of the provider; empty id: the drive is not offered. */
export interface SignInConfig {
  clientId: string;
  clientSecret: string;
  accountHost: string;
  tokenHost: string;
  apiHost: string;
}

export const signInConfig: SignInConfig = {
  clientId: __KV_GOOGLE_CLIENT_ID__,
  clientSecret: __KV_GOOGLE_CLIENT_SECRET__,
  accountHost: __KV_GOOGLE_ACCOUNT_HOST__,
  tokenHost: __KV_GOOGLE_TOKEN_HOST__,
  apiHost: __KV_GOOGLE_API_HOST__,
};

export function signInConfigured(config: SignInConfig = signInConfig): boolean {
  return config.clientId !== "";
}

export interface GoogleTokens {
  refresh: string;
  access: string;
  exp: number;
  email?: string;
}

/** What the sign-in and the drive client need of the host. */
export interface GoogleDeps {
  http(url: string, options?: HttpOptions): Promise<HttpResult>;
  googleStart(): Promise<number>;
  googleWait(state: string): Promise<string>;
  openUrl(url: string): Promise<void>;
  now(): number;
}

const hostDeps: GoogleDeps = {
  http: (url, options) => bridge.http(url, options),
  googleStart: () => bridge.googleStart(),
  googleWait: (state) => bridge.googleWait(state),
  openUrl: (url) => bridge.openUrl(url),
  now: () => Date.now(),
};

/** Seconds a token lives when the answer does not say. */
const DEFAULT_EXPIRY_S = 3600;
/** An access token this close to its expiry is renewed first. */
const REFRESH_MARGIN_MS = 60_000;
/** The answers of the listener that are passed on as they are. */
const LISTENER_CODES = new Set(["denied", "state", "timeout"]);

const endpoints = (config: SignInConfig) => ({
  auth: `https://${config.accountHost}/o/oauth2/v2/auth`,
  token: `https://${config.tokenHost}/token`,
  revoke: `https://${config.tokenHost}/revoke`,
  files: `https://${config.apiHost}/drive/v3/files`,
  upload: `https://${config.apiHost}/upload/drive/v3/files`,
  scope: `openid email https://${config.apiHost}/auth/drive.appdata`,
});

export function base64url(bytes: Uint8Array): string {
  return toBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function randomBase64url(count: number): string {
  return base64url(crypto.getRandomValues(new Uint8Array(count)));
}

/** The entries in their order, keys and values percent-encoded as URI components. */
export function formEncode(record: Record<string, string>): string {
  return Object.entries(record)
    .map(([key, value]) => `${encodeURIComponent(key)}=${encodeURIComponent(value)}`)
    .join("&");
}

function parseObject(text: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

async function postForm(deps: GoogleDeps, url: string, record: Record<string, string>) {
  let answer: HttpResult;
  try {
    answer = await deps.http(url, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: formEncode(record),
    });
  } catch {
    throw new Error("net");
  }
  return { status: answer.status, json: parseObject(answer.text) };
}

/** The e-mail address in an id token, for display only: the signature is not checked. */
export function emailFromIdToken(token: unknown): string | undefined {
  try {
    if (typeof token !== "string") return undefined;
    const part = token.split(".")[1].replace(/-/g, "+").replace(/_/g, "/");
    const padded = part + "=".repeat((4 - (part.length % 4)) % 4);
    const binary = atob(padded);
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    const claims = JSON.parse(new TextDecoder().decode(bytes));
    return typeof claims?.email === "string" ? claims.email : undefined;
  } catch {
    return undefined;
  }
}

function expiresAt(deps: GoogleDeps, expiresIn: unknown): number {
  const seconds = typeof expiresIn === "number" && expiresIn > 0 ? expiresIn : DEFAULT_EXPIRY_S;
  return deps.now() + seconds * 1000;
}

/** Signs in through the system browser; the token record, or a failure with its code. */
export async function googleSignIn(
  config: SignInConfig = signInConfig,
  deps: GoogleDeps = hostDeps,
): Promise<GoogleTokens> {
  if (!signInConfigured(config)) throw new Error("config");
  const urls = endpoints(config);
  const verifier = randomBase64url(48);
  const state = randomBase64url(16);
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  const challenge = base64url(new Uint8Array(digest));

  const port = await deps.googleStart();
  const redirect = `http://127.0.0.1:${port}`;
  await deps.openUrl(
    `${urls.auth}?${formEncode({
      client_id: config.clientId,
      redirect_uri: redirect,
      response_type: "code",
      scope: urls.scope,
      code_challenge: challenge,
      code_challenge_method: "S256",
      state,
      access_type: "offline",
      prompt: "consent",
    })}`,
  );

  let code: string;
  try {
    code = await deps.googleWait(state);
  } catch (error) {
    const text = error instanceof Error ? error.message : String(error);
    throw new Error(LISTENER_CODES.has(text) ? text : "net");
  }

  const { status, json } = await postForm(deps, urls.token, {
    code,
    client_id: config.clientId,
    client_secret: config.clientSecret,
    redirect_uri: redirect,
    grant_type: "authorization_code",
    code_verifier: verifier,
  });
  if (status !== 200 || typeof json.refresh_token !== "string") throw new Error("auth");
  const tokens: GoogleTokens = {
    refresh: json.refresh_token,
    access: String(json.access_token),
    exp: expiresAt(deps, json.expires_in),
  };
  const email = emailFromIdToken(json.id_token);
  if (email !== undefined) tokens.email = email;
  return tokens;
}

export interface DriveClient {
  email(): string | undefined;
  /** The file's text, or null when there is none. */
  read(): Promise<string | null>;
  write(text: string): Promise<void>;
  /** Withdraws the sign-in; every failure is ignored. */
  revoke(): Promise<void>;
}

/**
 * The drive client of one sync run. It keeps the token record (renewed as needed, each renewal
 * stored before it is used) and the file's id once found.
 */
export function driveClient(
  initial: GoogleTokens,
  store: (tokens: GoogleTokens) => Promise<void>,
  fileName: string,
  config: SignInConfig = signInConfig,
  deps: GoogleDeps = hostDeps,
): DriveClient {
  const urls = endpoints(config);
  let tokens = { ...initial };
  let fileId: string | null = null;

  async function accessToken(force: boolean): Promise<string> {
    if (!force && tokens.access !== "" && (tokens.exp ?? 0) > deps.now() + REFRESH_MARGIN_MS) {
      return tokens.access;
    }
    const { status, json } = await postForm(deps, urls.token, {
      client_id: config.clientId,
      client_secret: config.clientSecret,
      refresh_token: tokens.refresh,
      grant_type: "refresh_token",
    });
    if (status === 400 || status === 401) throw new Error("auth");
    if (status !== 200 || typeof json.access_token !== "string") throw new Error("net");
    tokens = { ...tokens, access: json.access_token, exp: expiresAt(deps, json.expires_in) };
    await store(tokens);
    return tokens.access;
  }

  async function authorizedRequest(url: string, options: HttpOptions = {}): Promise<HttpResult> {
    for (let attempt = 0; ; attempt++) {
      const token = await accessToken(attempt > 0);
      let answer: HttpResult;
      try {
        answer = await deps.http(url, {
          ...options,
          headers: { ...options.headers, Authorization: `Bearer ${token}` },
        });
      } catch {
        throw new Error("net");
      }
      if (answer.status === 401 && attempt === 0) continue;
      if (answer.status === 401 || answer.status === 403) throw new Error("auth");
      return answer;
    }
  }

  async function findFileId(): Promise<string | null> {
    const q = encodeURIComponent(`name='${fileName}' and trashed=false`);
    const answer = await authorizedRequest(
      `${urls.files}?spaces=appDataFolder&q=${q}&orderBy=modifiedTime%20desc&pageSize=1&fields=files(id)`,
    );
    if (answer.status !== 200) throw new Error("net");
    const files = (JSON.parse(answer.text) as { files?: { id?: unknown }[] }).files;
    const id = Array.isArray(files) ? files[0]?.id : undefined;
    return typeof id === "string" ? id : null;
  }

  async function create(text: string): Promise<void> {
    const boundary = `kv${randomBase64url(12)}`;
    const body =
      `--${boundary}\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n` +
      `${JSON.stringify({ name: fileName, parents: ["appDataFolder"] })}\r\n` +
      `--${boundary}\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n${text}\r\n--${boundary}--`;
    const answer = await authorizedRequest(`${urls.upload}?uploadType=multipart&fields=id`, {
      method: "POST",
      headers: { "Content-Type": `multipart/related; boundary=${boundary}` },
      body,
    });
    if (answer.status !== 200) throw new Error("net");
    const id = (JSON.parse(answer.text) as { id?: unknown }).id;
    fileId = typeof id === "string" ? id : null;
  }

  return {
    email: () => tokens.email,
    async read() {
      fileId ??= await findFileId();
      if (fileId === null) return null;
      const answer = await authorizedRequest(`${urls.files}/${fileId}?alt=media`);
      if (answer.status === 404) {
        fileId = null;
        return null;
      }
      if (answer.status !== 200) throw new Error("net");
      return answer.text;
    },
    async write(text) {
      fileId ??= await findFileId();
      if (fileId !== null) {
        const answer = await authorizedRequest(`${urls.upload}/${fileId}?uploadType=media`, {
          method: "PATCH",
          headers: { "Content-Type": "text/plain; charset=UTF-8" },
          body: text,
        });
        if (answer.status === 200) return;
        if (answer.status !== 404) throw new Error("net");
        fileId = null;
      }
      await create(text);
    },
    async revoke() {
      try {
        await deps.http(`${urls.revoke}?token=${encodeURIComponent(tokens.refresh)}`, {
          method: "POST",
        });
      } catch {
        // Revoking is a courtesy to the provider; the tokens are deleted here either way.
      }
    },
  };
}
