// The cloud drive of the test's own: an HTTPS server on 127.0.0.1 that plays the provider's
// token and drive endpoints, with a certificate of a test CA for the provider's host names, and a
// stand-in for the system browser that records the sign-in pages it is asked to open.
//
//   const google = await startFakeGoogle();
//   await launch({ env: google.env });   // CA, connect-to and browser for the application
//   const signIn = await google.nextSignIn();   // the consent page the application opened
//   await google.approve(signIn);               // the browser's redirect to the loopback listener
import { execFileSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { request as httpRequest } from "node:http";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const TOKEN_HOST = "oauth2.googleapis.com";
export const API_HOST = "www.googleapis.com";
export const CLIENT_ID = "kavrin-test-client.apps.example";
export const CLIENT_SECRET = "kavrin-test-client-secret";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const base64url = (bytes) => Buffer.from(bytes).toString("base64url");

function makeCertificates(dir) {
  writeFileSync(join(dir, "server.ext"), `subjectAltName=DNS:${TOKEN_HOST},DNS:${API_HOST}\n`);
  const run = (args) => execFileSync("openssl", args, { cwd: dir, stdio: "ignore" });
  run([
    "req",
    "-x509",
    "-newkey",
    "ec",
    "-pkeyopt",
    "ec_paramgen_curve:P-256",
    "-nodes",
    "-days",
    "2",
    "-subj",
    "/CN=Kavrin Test CA",
    "-keyout",
    "ca.key",
    "-out",
    "ca.pem",
    "-addext",
    "basicConstraints=critical,CA:TRUE",
    "-addext",
    "keyUsage=critical,keyCertSign",
  ]);
  run([
    "req",
    "-newkey",
    "ec",
    "-pkeyopt",
    "ec_paramgen_curve:P-256",
    "-nodes",
    "-subj",
    `/CN=${API_HOST}`,
    "-keyout",
    "server.key",
    "-out",
    "server.csr",
  ]);
  run([
    "x509",
    "-req",
    "-in",
    "server.csr",
    "-CA",
    "ca.pem",
    "-CAkey",
    "ca.key",
    "-CAcreateserial",
    "-days",
    "2",
    "-extfile",
    "server.ext",
    "-out",
    "server.pem",
  ]);
}

/** A browser for the application: its URL handler for http and https appends to a file. */
function makeBrowser(dir) {
  const opened = join(dir, "opened.txt");
  const script = join(dir, "browser.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(dir, "data", "applications"), { recursive: true });
  mkdirSync(join(dir, "config"));
  writeFileSync(
    join(dir, "data", "applications", "kavrin-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(dir, "config", "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=kavrin-test-browser.desktop\nx-scheme-handler/http=kavrin-test-browser.desktop\n",
  );
  return opened;
}

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
  });
}

export async function startFakeGoogle({ email = "tester@example.org", expiresIn = 3600 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "kavrin-fake-google-"));
  makeCertificates(dir);
  const opened = makeBrowser(dir);

  const codes = new Map(); // code -> {challenge, redirect}
  const refreshTokens = new Set();
  const accessTokens = new Set();
  const files = new Map(); // id -> {name, parents, content}
  const log = [];
  let nextFile = 1;

  const issue = () => {
    const access = `at-${base64url(randomBytes(12))}`;
    accessTokens.add(access);
    return access;
  };

  const server = createServer(
    { key: readFileSync(join(dir, "server.key")), cert: readFileSync(join(dir, "server.pem")) },
    async (request, response) => {
      const body = await readBody(request);
      const url = new URL(request.url, `https://${request.headers.host}`);
      const host = request.headers.host;
      const entry = { method: request.method, host, path: url.pathname, query: url.search, body };
      log.push(entry);
      const answer = (status, value, type = "application/json") => {
        const text = typeof value === "string" ? value : JSON.stringify(value);
        response.writeHead(status, {
          "Content-Type": type,
          "Content-Length": Buffer.byteLength(text),
        });
        response.end(text);
      };
      const authorized = () =>
        accessTokens.has((request.headers.authorization ?? "").replace(/^Bearer /, ""));

      if (host === TOKEN_HOST && url.pathname === "/token" && request.method === "POST") {
        const form = Object.fromEntries(new URLSearchParams(body));
        if (form.client_id !== CLIENT_ID || form.client_secret !== CLIENT_SECRET)
          return answer(401, { error: "invalid_client" });
        if (form.grant_type === "authorization_code") {
          const grant = codes.get(form.code);
          codes.delete(form.code);
          const challenge = base64url(
            createHash("sha256")
              .update(form.code_verifier ?? "")
              .digest(),
          );
          entry.pkce = grant ? challenge === grant.challenge : false;
          if (!grant || !entry.pkce || form.redirect_uri !== grant.redirect)
            return answer(400, { error: "invalid_grant" });
          const refresh = `rt-${base64url(randomBytes(12))}`;
          refreshTokens.add(refresh);
          const claims = base64url(JSON.stringify({ email }));
          return answer(200, {
            access_token: issue(),
            refresh_token: refresh,
            expires_in: expiresIn,
            id_token: `e30.${claims}.sig`,
          });
        }
        if (form.grant_type === "refresh_token") {
          if (!refreshTokens.has(form.refresh_token))
            return answer(400, { error: "invalid_grant" });
          return answer(200, { access_token: issue(), expires_in: expiresIn });
        }
        return answer(400, { error: "unsupported_grant_type" });
      }
      if (host === TOKEN_HOST && url.pathname === "/revoke") {
        refreshTokens.delete(url.searchParams.get("token"));
        return answer(200, {});
      }
      if (host !== API_HOST) return answer(404, {});
      if (!authorized()) return answer(401, { error: "unauthenticated" });

      if (url.pathname === "/drive/v3/files" && request.method === "GET") {
        const name = /name='([^']*)'/.exec(url.searchParams.get("q") ?? "")?.[1];
        const found = [...files].filter(
          ([, f]) =>
            f.name === name &&
            f.parents.includes("appDataFolder") &&
            url.searchParams.get("spaces") === "appDataFolder",
        );
        return answer(200, { files: found.slice(-1).map(([id]) => ({ id })) });
      }
      const media = /^\/drive\/v3\/files\/([^/]+)$/.exec(url.pathname);
      if (media && url.searchParams.get("alt") === "media") {
        const file = files.get(media[1]);
        return file ? answer(200, file.content, "text/plain") : answer(404, {});
      }
      const patch = /^\/upload\/drive\/v3\/files\/([^/]+)$/.exec(url.pathname);
      if (patch && request.method === "PATCH") {
        const file = files.get(patch[1]);
        if (!file) return answer(404, {});
        file.content = body;
        return answer(200, { id: patch[1] });
      }
      if (url.pathname === "/upload/drive/v3/files" && request.method === "POST") {
        const boundary = /boundary=(.+)$/.exec(request.headers["content-type"] ?? "")?.[1];
        const parts = body.split(`--${boundary}`).slice(1, -1);
        const content = (part) => part.slice(part.indexOf("\r\n\r\n") + 4, -2);
        const meta = JSON.parse(content(parts[0]));
        const id = `file-${nextFile++}`;
        files.set(id, { name: meta.name, parents: meta.parents, content: content(parts[1]) });
        return answer(200, { id });
      }
      return answer(404, {});
    },
  );
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();

  let seen = 0;
  return {
    env: {
      KAVRIN_TEST_CA_BUNDLE: join(dir, "ca.pem"),
      KAVRIN_TEST_CONNECT_TO: `${TOKEN_HOST}:443:127.0.0.1:${port},${API_HOST}:443:127.0.0.1:${port}`,
      XDG_DATA_HOME: join(dir, "data"),
      XDG_CONFIG_HOME: join(dir, "config"),
    },
    log,
    files,
    refreshTokens,
    /** The next consent page the application opened in the browser. */
    async nextSignIn(timeout = 15000) {
      for (const end = Date.now() + timeout; Date.now() < end; await sleep(50)) {
        if (!existsSync(opened)) continue;
        const lines = readFileSync(opened, "utf8").split("\n").filter(Boolean);
        if (lines.length > seen) return new URL(lines[seen++]);
      }
      throw new Error("no sign-in page was opened");
    },
    /** Agrees in the browser: the provider redirects to the loopback address with a code. */
    approve(page, { state = page.searchParams.get("state") } = {}) {
      const code = `4/${base64url(randomBytes(9))}`;
      codes.set(code, {
        challenge: page.searchParams.get("code_challenge"),
        redirect: page.searchParams.get("redirect_uri"),
      });
      const target = new URL(page.searchParams.get("redirect_uri"));
      target.search = new URLSearchParams({ state, code, scope: "email" }).toString();
      return new Promise((resolve, reject) => {
        httpRequest(target, (response) => {
          let text = "";
          response.on("data", (chunk) => (text += chunk));
          response.on("end", () => resolve({ status: response.statusCode, text }));
        })
          .on("error", reject)
          .end();
      });
    },
    async stop() {
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
