/**
 * The team dialog: setting up a team (create or join), unlocking or protecting the keys,
 * waiting for approval, removed and failed, and for a member the overview with its tabs. It
 * holds no team data: it shows the team store and calls its actions. Names that come from
 * other members are always rendered as text.
 */
import { useEffect, useState, type ReactNode } from "react";
import { useStore } from "zustand";
import { langStore } from "../i18n/langStore";
import { useTranslate } from "../i18n/translate";
import { ModalDialog } from "../settings/ModalDialog";
import { fingerprint, MIN_PASSWORD_LENGTH } from "./crypto";
import { isAdmin } from "./replay";
import {
  chooseTeamFolder,
  teamLocked,
  teamStore,
  type TeamStoreApi,
  type TeamStoreState,
} from "./teamStore";
import {
  ActivityTab,
  AreasTab,
  BlocksTab,
  GroupsTab,
  MembersTab,
  PromptsTab,
  type TabProps,
} from "./TeamTabs";
import { Avatar, confirm, formatWhen } from "./teamParts";
import "../styles/team.css";

/** The password inputs for a new password, reporting (password, valid) after every change. */
function PasswordFields(props: { onChange(password: string, valid: boolean): void }) {
  const t = useTranslate();
  const [password, setPassword] = useState("");
  const [repeat, setRepeat] = useState("");
  const update = (next: string, again: string) => {
    setPassword(next);
    setRepeat(again);
    props.onChange(next, next.length >= MIN_PASSWORD_LENGTH && next === again);
  };
  const hint =
    password !== "" && password.length < MIN_PASSWORD_LENGTH
      ? t("team.err.passwordShort", { n: MIN_PASSWORD_LENGTH })
      : repeat !== "" && repeat !== password
        ? t("team.err.passwordMismatch")
        : t("team.passwordHint", { n: MIN_PASSWORD_LENGTH });
  return (
    <div className="team-password">
      <p className="team-note" data-team="pw-note">
        {t("team.protect.passwordNote")}
      </p>
      <label>
        {t("team.password")}
        <input
          type="password"
          autoComplete="new-password"
          data-team="pw"
          value={password}
          onChange={(e) => update(e.target.value, repeat)}
        />
      </label>
      <label>
        {t("team.passwordRepeat")}
        <input
          type="password"
          autoComplete="new-password"
          data-team="pw2"
          value={repeat}
          onChange={(e) => update(password, e.target.value)}
        />
      </label>
      <div className="team-hint" data-team="pw-hint">
        {hint}
      </div>
    </div>
  );
}

// ---- views before membership --------------------------------------------------------------

function SetupView({ store, s }: { store: TeamStoreApi; s: TeamStoreState }) {
  const t = useTranslate();
  const [mode, setMode] = useState<"create" | "join">("create");
  const [teamName, setTeamName] = useState("");
  const [myName, setMyName] = useState("");
  const [root, setRoot] = useState<string | null>(null);
  const [password, setPassword] = useState({ text: "", valid: false });
  useEffect(() => {
    void store.getState().probe();
  }, [store]);
  const ready =
    root !== null &&
    myName.trim() !== "" &&
    (mode === "join" || teamName.trim() !== "") &&
    s.keychain !== null &&
    (s.keychain || password.valid) &&
    !s.busy;
  const go = () => {
    if (!ready) return;
    const actions = store.getState();
    void (mode === "create"
      ? actions.create(root, teamName, myName, password.text)
      : actions.join(root, myName, password.text));
  };
  const card = (id: "create" | "join", title: string, desc: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={mode === id}
      className={`team-card${mode === id ? " selected" : ""}`}
      data-team={`mode-${id}`}
      onClick={() => setMode(id)}
    >
      <strong>{title}</strong>
      <span>{desc}</span>
    </button>
  );
  return (
    <div className="team-view" data-team="setup">
      <p>{t("team.intro")}</p>
      <div className="team-cards" role="tablist">
        {card("create", t("team.create"), t("team.createDesc"))}
        {card("join", t("team.join"), t("team.joinDesc"))}
      </div>
      {mode === "create" && (
        <label>
          {t("team.teamName")}
          <input
            data-team="team-name"
            maxLength={200}
            value={teamName}
            onChange={(e) => setTeamName(e.target.value)}
          />
        </label>
      )}
      <label>
        {t("team.yourName")}
        <input
          data-team="my-name"
          maxLength={200}
          value={myName}
          onChange={(e) => setMyName(e.target.value)}
        />
      </label>
      <div className="team-field">
        <span>{t("team.folder")}</span>
        <button
          type="button"
          data-team="pick"
          onClick={async () => {
            const picked = await chooseTeamFolder().catch(() => null);
            if (picked) setRoot(picked);
          }}
        >
          {root !== null ? <span data-team="root">{root}</span> : t("team.pickFolder")}
        </button>
        <div className="team-hint">
          {t(mode === "create" ? "team.folderHintCreate" : "team.folderHintJoin")}
        </div>
      </div>
      {s.keychain === true && (
        <p className="team-note" data-team="kc-note">
          {t("team.protect.keychainNote")}
        </p>
      )}
      {s.keychain === false && (
        <PasswordFields onChange={(text, valid) => setPassword({ text, valid })} />
      )}
      <div className="team-actions">
        <button type="button" className="primary" data-team="go" disabled={!ready} onClick={go}>
          {t(mode === "create" ? "team.doCreate" : "team.doJoin")}
        </button>
      </div>
    </div>
  );
}

function UnlockView({ store, s }: { store: TeamStoreApi; s: TeamStoreState }) {
  const t = useTranslate();
  const [password, setPassword] = useState("");
  const [unlocking, setUnlocking] = useState(false);
  const submit = async () => {
    if (password === "" || unlocking) return;
    setUnlocking(true);
    const ok = await store.getState().unlock(password);
    setUnlocking(false);
    if (!ok) setPassword("");
  };
  return (
    <form
      className="team-view"
      data-team="unlock"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <div className="team-head">
        <Avatar name={s.cfg?.myName ?? ""} id={s.cfg?.identity.id ?? ""} size="large" />
        <div>
          <h4>{t("team.unlock.title")}</h4>
          <p>{t("team.unlock.lead")}</p>
        </div>
      </div>
      <label>
        {t("team.password")}
        <input
          type="password"
          autoComplete="current-password"
          autoFocus
          data-team="unlock-pw"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
      </label>
      <div className="team-actions">
        <LeaveButton store={store} busy={s.busy} ask />
        <button
          type="submit"
          className="primary"
          data-team="unlock-go"
          disabled={password === "" || unlocking}
        >
          {t("team.unlock")}
        </button>
      </div>
    </form>
  );
}

function ProtectView({ store, s }: { store: TeamStoreApi; s: TeamStoreState }) {
  const t = useTranslate();
  const [password, setPassword] = useState({ text: "", valid: false });
  return (
    <div className="team-view" data-team="legacy">
      <h4>{t("team.legacy.title")}</h4>
      <p>{t("team.legacy.lead")}</p>
      <PasswordFields onChange={(text, valid) => setPassword({ text, valid })} />
      <div className="team-actions">
        <button
          type="button"
          className="primary"
          data-team="legacy-go"
          disabled={!password.valid || s.busy}
          onClick={() => void store.getState().protectLegacy(password.text)}
        >
          {t("team.legacy.go")}
        </button>
      </div>
    </div>
  );
}

function LeaveButton(props: { store: TeamStoreApi; busy?: boolean; ask?: boolean }) {
  const t = useTranslate();
  return (
    <button
      type="button"
      className="danger"
      data-team="leave"
      disabled={props.busy}
      onClick={async () => {
        if (props.ask && !(await confirm(t("team.leaveConfirm")))) return;
        await props.store.getState().leave();
      }}
    >
      {t("team.leave")}
    </button>
  );
}

function RefreshButton(props: { store: TeamStoreApi; busy: boolean }) {
  const t = useTranslate();
  return (
    <button
      type="button"
      data-team="refresh"
      disabled={props.busy}
      onClick={() => void props.store.getState().refresh()}
    >
      <span aria-hidden="true">⟳ </span>
      {t("team.refresh")}
    </button>
  );
}

function WaitingView({ store, s }: { store: TeamStoreApi; s: TeamStoreState }) {
  const t = useTranslate();
  const id = s.cfg?.identity.id ?? "";
  return (
    <div className="team-view" data-team="waiting">
      <div className="team-head">
        <Avatar name={s.cfg?.myName ?? ""} id={id} size="large" />
        <div>
          <h4>{s.cfg?.myName}</h4>
          <p>{t("team.waiting")}</p>
        </div>
      </div>
      <div className="team-fp large" data-team="my-fp">
        {fingerprint(id)}
      </div>
      <p className="team-hint">{t("team.yourFingerprint")}</p>
      <div className="team-actions">
        <LeaveButton store={store} />
        <RefreshButton store={store} busy={s.busy} />
      </div>
    </div>
  );
}

function RemovedView({ store }: { store: TeamStoreApi }) {
  const t = useTranslate();
  return (
    <div className="team-view" data-team="removed">
      <p>{t("team.removed")}</p>
      <div className="team-actions">
        <LeaveButton store={store} />
      </div>
    </div>
  );
}

function FailedView({ store, s }: { store: TeamStoreApi; s: TeamStoreState }) {
  const t = useTranslate();
  return (
    <div className="team-view" data-team="failed">
      <div className="team-banner err" role="alert">
        <span aria-hidden="true">⚠ </span>
        {s.error || t("team.err.generic")}
      </div>
      <div className="team-actions">
        <LeaveButton store={store} />
        <RefreshButton store={store} busy={s.busy} />
      </div>
    </div>
  );
}

// ---- the overview -------------------------------------------------------------------------

type TabId = "members" | "areas" | "blocks" | "prompts" | "audit" | "groups" | "settings";

function Overview({ store, s }: { store: TeamStoreApi; s: TeamStoreState }) {
  const t = useTranslate();
  const lang = useStore(langStore, (l) => l.lang);
  const [tab, setTab] = useState<TabId>("members");
  const view = s.rp!;
  const team = view.team;
  const me = s.cfg!.identity.id;
  const admin = isAdmin(team, me);
  const locked = teamLocked(s, Date.now());
  const active = team.members.filter((m) => !m.removed);
  const myName = team.members.find((m) => m.id === me)?.name ?? s.cfg!.myName;
  const tabs: { id: TabId; label: string; count?: number; dot?: boolean; shown: boolean }[] = [
    {
      id: "members",
      label: t("team.members"),
      count: active.length,
      dot: admin && s.pending.length > 0,
      shown: true,
    },
    { id: "areas", label: t("team.areas"), count: team.areas.length, shown: true },
    { id: "blocks", label: t("team.blocks"), shown: true },
    { id: "prompts", label: t("team.prompts"), shown: true },
    { id: "audit", label: t("team.audit"), shown: true },
    {
      id: "groups",
      label: t("team.groups"),
      count: team.groups.length,
      shown: admin || team.groups.length > 0,
    },
    { id: "settings", label: t("team.settings"), shown: true },
  ];
  const shown = locked ? "settings" : tabs.some((x) => x.id === tab && x.shown) ? tab : "members";
  const props: TabProps = { store, s };
  return (
    <div className="team-view" data-team="overview">
      <div className="team-head">
        <Avatar name={view.genesis.name} id={view.genesis.teamId} size="large" />
        <div className="team-head-text">
          <h4 data-team="team-title">{view.genesis.name}</h4>
          <div className="team-line">
            <span>{myName}</span>
            {admin && <span className="team-tag">{t("team.admin")}</span>}
            <span className={`team-dot${locked ? " err" : ""}`} aria-hidden="true" />
            <span>{t("team.synced", { when: formatWhen(s.cfg!.lastSync, lang) })}</span>
          </div>
        </div>
        <RefreshButton store={store} busy={s.busy} />
      </div>
      {locked ? (
        <div className="team-banner err" role="alert" data-team="locked">
          {t("team.locked", { h: team.leaseHours })}
        </div>
      ) : (
        s.error && (
          <div className="team-banner err" role="alert" data-team="error">
            {s.error}
          </div>
        )
      )}
      <div className="team-tabs" role="tablist">
        {tabs
          .filter((x) => x.shown)
          .map((x) => (
            <button
              key={x.id}
              type="button"
              role="tab"
              aria-selected={shown === x.id}
              data-team={`tab-${x.id}`}
              disabled={locked && x.id !== "settings"}
              onClick={() => setTab(x.id)}
            >
              {x.label}
              {x.count !== undefined && <span className="team-count">{x.count}</span>}
              {x.dot && <span className="team-dot" aria-hidden="true" />}
            </button>
          ))}
      </div>
      <div className="team-panel">
        {shown === "members" && <MembersTab {...props} />}
        {shown === "areas" && <AreasTab {...props} />}
        {shown === "blocks" && <BlocksTab {...props} />}
        {shown === "prompts" && <PromptsTab {...props} />}
        {shown === "audit" && <ActivityTab {...props} />}
        {shown === "groups" && <GroupsTab {...props} />}
        {shown === "settings" && <SettingsTab {...props} />}
      </div>
    </div>
  );
}

function Row(props: { label: string; hint?: string; marker?: string; children?: ReactNode }) {
  return (
    <div className="team-row" data-team={props.marker}>
      <div className="team-row-text">
        <div>{props.label}</div>
        {props.hint && <div className="team-hint">{props.hint}</div>}
      </div>
      <div className="team-row-value">{props.children}</div>
    </div>
  );
}

function SettingsTab({ store, s }: TabProps) {
  const t = useTranslate();
  const cfg = s.cfg!;
  const team = s.rp!.team;
  const admin = isAdmin(team, cfg.identity.id);
  const [lease, setLease] = useState(String(team.leaseHours));
  const [changing, setChanging] = useState(false);
  const [oldPassword, setOldPassword] = useState("");
  const [newPassword, setNewPassword] = useState("");
  useEffect(() => setLease(String(team.leaseHours)), [team.leaseHours]);
  const password = cfg.protect.kind === "password";
  return (
    <div data-team="settings">
      {admin && (
        <Row label={t("team.lease")} hint={t("team.leaseHint")}>
          <input
            type="number"
            min={1}
            max={2160}
            data-team="lease"
            value={lease}
            onChange={(e) => setLease(e.target.value)}
            onBlur={() => {
              const hours = Number(lease);
              if (
                Number.isFinite(hours) &&
                hours >= 1 &&
                hours <= 2160 &&
                hours !== team.leaseHours
              ) {
                void store.getState().setLease(hours);
              }
            }}
          />
        </Row>
      )}
      <Row label={t("team.folder")}>
        <span data-team="folder">{cfg.root}</span>
      </Row>
      <Row label={t("team.protect.label")} marker="protect-row">
        <span data-team="protect">{t(password ? "team.protect.pw" : "team.protect.kc")}</span>
        {password && (
          <>
            <button type="button" data-team="change-pw" onClick={() => setChanging(!changing)}>
              {t("team.changePassword")}
            </button>
            <button
              type="button"
              data-team="lock"
              title={t("team.lockHint")}
              onClick={() => store.getState().lock()}
            >
              {t("team.lock")}
            </button>
          </>
        )}
      </Row>
      {password && changing && (
        <form
          className="team-password"
          data-team="change-pw-form"
          onSubmit={async (e) => {
            e.preventDefault();
            if (oldPassword === "" || newPassword.length < MIN_PASSWORD_LENGTH || s.busy) return;
            if (await store.getState().changePassword(oldPassword, newPassword)) {
              setChanging(false);
              setOldPassword("");
              setNewPassword("");
            }
          }}
        >
          <label>
            {t("team.oldPassword")}
            <input
              type="password"
              autoComplete="current-password"
              data-team="old-pw"
              value={oldPassword}
              onChange={(e) => setOldPassword(e.target.value)}
            />
          </label>
          <label>
            {t("team.newPassword")}
            <input
              type="password"
              autoComplete="new-password"
              data-team="new-pw"
              value={newPassword}
              onChange={(e) => setNewPassword(e.target.value)}
            />
          </label>
          <div className="team-hint">{t("team.passwordHint", { n: MIN_PASSWORD_LENGTH })}</div>
          <button
            type="submit"
            className="primary"
            data-team="change-pw-go"
            disabled={oldPassword === "" || newPassword.length < MIN_PASSWORD_LENGTH || s.busy}
          >
            {t("common.save")}
          </button>
        </form>
      )}
      <Row label={t("team.yourKey")}>
        <span className="team-fp" data-team="my-fp">
          {fingerprint(cfg.identity.id)}
        </span>
      </Row>
      <Row label={t("team.creatorLabel")}>
        <span className="team-fp" data-team="creator">
          {fingerprint(cfg.creator)}
        </span>
      </Row>
      <Row label={t("team.leave")} hint={t("team.leaveHint")}>
        <LeaveButton store={store} busy={s.busy} ask />
      </Row>
    </div>
  );
}

// ---- the dialog ---------------------------------------------------------------------------

/** Which view the store's state asks for. */
export function teamViewOf(
  s: Pick<TeamStoreState, "status" | "cfg" | "rp">,
): "setup" | "unlock" | "legacy" | "removed" | "failed" | "waiting" | "overview" {
  if (s.status === "none" || !s.cfg) return "setup";
  if (s.status === "locked") return "unlock";
  if (s.status === "protect") return "legacy";
  if (s.status === "removed") return "removed";
  if (s.status === "error" && !s.rp) return "failed";
  if (s.status === "waiting" || !s.rp) return "waiting";
  return "overview";
}

export function TeamDialog(props: { onClose(): void; store?: TeamStoreApi }) {
  const store = props.store ?? teamStore();
  const t = useTranslate();
  const s = useStore(store);
  useEffect(() => {
    if (store.getState().cfg) void store.getState().refresh();
  }, [store]);
  const which = teamViewOf(s);
  return (
    <ModalDialog title={t("team.title")} className="team-dialog" name="team" close={props.onClose}>
      <div className="dialog-body">
        {which === "setup" && <SetupView store={store} s={s} />}
        {which === "unlock" && <UnlockView store={store} s={s} />}
        {which === "legacy" && <ProtectView store={store} s={s} />}
        {which === "removed" && <RemovedView store={store} />}
        {which === "failed" && <FailedView store={store} s={s} />}
        {which === "waiting" && <WaitingView store={store} s={s} />}
        {which === "overview" && <Overview store={store} s={s} />}
      </div>
    </ModalDialog>
  );
}
