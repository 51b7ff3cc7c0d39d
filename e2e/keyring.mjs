// A credential store of the test's own: a private D-Bus session with gnome-keyring's Secret
// Service, unlocked, so that each simulated device keeps its secrets apart.
//
//   const keyring = await startKeyring();
//   await launch({ env: keyring.env });
//   await keyring.stop();
import { execFile, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The process that owns a bus name, or 0. */
function busPid(env, name) {
  const args = [
    "--session",
    "--print-reply",
    "--dest=org.freedesktop.DBus",
    "/",
    "org.freedesktop.DBus.GetConnectionUnixProcessID",
    `string:${name}`,
  ];
  // Asynchronous: the bus is a child of this process and must keep being served meanwhile.
  return new Promise((resolve) => {
    execFile("dbus-send", args, { env, timeout: 2000 }, (error, stdout) => {
      resolve(error ? 0 : Number(/uint32 (\d+)/.exec(stdout)?.[1] ?? 0));
    });
  });
}

export async function startKeyring() {
  const work = mkdtempSync(join(tmpdir(), "kavrin-keyring-"));
  const runtime = join(work, "runtime");
  const home = join(work, "home");
  mkdirSync(runtime, { mode: 0o700 });
  mkdirSync(home);
  const config = join(work, "session.conf");
  // No activatable services: nothing but our keyring can answer.
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${runtime}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>`,
  );
  const bus = spawn("dbus-daemon", ["--config-file", config, "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve, reject) => {
    let text = "";
    bus.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    bus.on("exit", () => reject(new Error("dbus-daemon ended")));
  });
  const env = {
    DBUS_SESSION_BUS_ADDRESS: address,
    XDG_RUNTIME_DIR: runtime,
    NO_AT_BRIDGE: "1",
  };
  const keyringEnv = { ...process.env, ...env, HOME: home, XDG_DATA_HOME: join(home, "data") };
  // The daemon forks and its first process ends; the password on stdin unlocks the keyring.
  const starter = spawn("gnome-keyring-daemon", ["--unlock", "--components=secrets"], {
    env: keyringEnv,
    stdio: ["pipe", "ignore", "ignore"],
  });
  starter.stdin.end("kavrin-test\n");
  await new Promise((resolve) => starter.on("exit", resolve));
  let daemon = 0;
  for (let i = 0; i < 100 && !daemon; i++) {
    daemon = await busPid(keyringEnv, "org.freedesktop.secrets");
    if (!daemon) await sleep(50);
  }
  if (!daemon) throw new Error("gnome-keyring-daemon did not start");
  return {
    env,
    async stop() {
      try {
        process.kill(daemon, "SIGTERM");
      } catch {
        // Already gone.
      }
      bus.kill();
      rmSync(work, { recursive: true, force: true });
    },
  };
}
