/**
 * The overview's panels: members, areas and their rights, groups, shared blocks and prompts
 * with their history, and the activity. What a member sees and may do follows from its rights
 * in the replayed team; the panels keep only their inputs and toggles.
 */
import { useEffect, useState, type ClipboardEvent, type ReactNode } from "react";
import { useStore } from "zustand";
import { DiffView } from "../editor/DiffView";
import { langStore } from "../i18n/langStore";
import { useTranslate, type Translate } from "../i18n/translate";
import { importBlock, updateFromImport } from "../library/importing";
import { toast } from "../shell/toast";
import { useDocs, type LibraryItem, type Tab } from "../store";
import { blockRelation, readableAreas, type PutResult } from "./areas";
import { fingerprint } from "./crypto";
import { samePrompt, sharedAnchors, tabDisplayTitle } from "./prompts";
import {
  canEdit,
  canExport,
  canManage,
  effectiveRight,
  groupRight,
  isAdmin,
  type GrantSubject,
  type Right,
  type TeamState,
} from "./replay";
import { Avatar, confirm, formatWhen, GroupBadge } from "./teamParts";
import {
  buildActivity,
  itemHistory,
  rightOptions,
  type ActivityRow,
  type ItemVersion,
  type TeamStoreApi,
  type TeamStoreState,
} from "./teamStore";

export interface TabProps {
  store: TeamStoreApi;
  s: TeamStoreState;
}

const RIGHT_RANK: Record<string, number> = { "": 0, read: 1, edit: 2, manage: 3 };
const nameOf = (team: TeamState, id: string) => team.members.find((m) => m.id === id)?.name ?? "?";
const rightKey = (right: Right | null) => `team.right.${right ?? "none"}`;

function Fingerprint(props: { id: string }) {
  return <span className="team-fp small">{fingerprint(props.id)}</span>;
}

// ---- members ------------------------------------------------------------------------------

export function MembersTab({ store, s }: TabProps) {
  const t = useTranslate();
  const team = s.rp!.team;
  const me = s.cfg!.identity.id;
  const admin = isAdmin(team, me);
  return (
    <div data-team="members">
      {admin && s.pending.length > 0 && (
        <div className="team-callout" data-team="pending">
          <h5>{t("team.pending")}</h5>
          {s.pending.map((request) => (
            <div className="team-member" data-team="request" key={request.identity.id}>
              <Avatar name={request.name} id={request.identity.id} />
              <span className="team-name">{request.name}</span>
              <Fingerprint id={request.identity.id} />
              <button
                type="button"
                className="primary"
                data-team="approve"
                disabled={s.busy}
                onClick={() => void store.getState().approve(request)}
              >
                {t("team.approve")}
              </button>
            </div>
          ))}
          <div className="team-hint">{t("team.pendingHint")}</div>
        </div>
      )}
      {team.members
        .filter((m) => !m.removed)
        .map((member) => (
          <div className="team-member" data-team="member" data-name={member.name} key={member.id}>
            <Avatar name={member.name} id={member.id} />
            <span className="team-name">
              {member.name}
              {member.id === me && ` · ${t("team.you")}`}
            </span>
            {member.admin && <span className="team-tag">{t("team.admin")}</span>}
            <Fingerprint id={member.id} />
            {admin && member.id !== me && (
              <span className="team-buttons">
                <button
                  type="button"
                  data-team="toggle-admin"
                  disabled={s.busy}
                  onClick={() => void store.getState().setAdmin(member.id, !member.admin)}
                >
                  {t(member.admin ? "team.removeAdmin" : "team.makeAdmin")}
                </button>
                <button
                  type="button"
                  className="danger"
                  data-team="remove"
                  disabled={s.busy}
                  onClick={async () => {
                    if (await confirm(t("team.removeConfirm", { name: member.name }))) {
                      await store.getState().removeMember(member.id);
                    }
                  }}
                >
                  {t("team.remove")}
                </button>
              </span>
            )}
          </div>
        ))}
    </div>
  );
}

// ---- areas --------------------------------------------------------------------------------

function RightSelect(props: TabProps & { areaId: string; subject: GrantSubject }) {
  const t = useTranslate();
  const { store, s, areaId, subject } = props;
  const grant = s.rp!.team.grants.find(
    (g) => g.areaId === areaId && g.subject.kind === subject.kind && g.subject.id === subject.id,
  );
  const value = grant?.right ?? "";
  return (
    <select
      data-team="right"
      className={value ? "set" : undefined}
      value={value}
      disabled={s.busy}
      onChange={(e) => {
        const right = e.target.value === "" ? null : (e.target.value as Right);
        void store.getState().grant(areaId, subject, right);
      }}
    >
      {rightOptions.map((option) => (
        <option key={option.value} value={option.value}>
          {t(option.key)}
        </option>
      ))}
    </select>
  );
}

export function AreasTab(props: TabProps) {
  const { store, s } = props;
  const t = useTranslate();
  const team = s.rp!.team;
  const me = s.cfg!.identity.id;
  const [name, setName] = useState("");
  const active = team.members.filter((m) => !m.removed);
  return (
    <div data-team="areas">
      {team.areas.length === 0 && <p className="team-empty">{t("team.noAreas")}</p>}
      {team.areas.map((area) => {
        const mine = effectiveRight(team, me, area.id);
        return (
          <div className="team-area" data-team="area" data-name={area.name} key={area.id}>
            <div className="team-area-head">
              <strong>{area.name}</strong>
              <span className={`team-tag${mine ? " on" : ""}`}>{t(rightKey(mine))}</span>
            </div>
            {canManage(team, me, area.id) ? (
              <>
                <label className="team-switch">
                  <input
                    type="checkbox"
                    data-team="no-export"
                    checked={area.noExport === true}
                    disabled={s.busy}
                    onChange={(e) =>
                      void store.getState().updateArea(area.id, { noExport: e.target.checked })
                    }
                  />
                  <span>
                    {t("team.noExport")}
                    <span className="team-hint">{t("team.noExportHint")}</span>
                  </span>
                </label>
                {active.map((member) => {
                  const direct = team.grants.find(
                    (g) =>
                      g.areaId === area.id &&
                      g.subject.kind === "member" &&
                      g.subject.id === member.id,
                  )?.right;
                  const via = member.admin ? null : groupRight(team, member.id, area.id);
                  const showVia = via && RIGHT_RANK[via.right] > RIGHT_RANK[direct ?? ""];
                  return (
                    <div className="team-right-row" key={member.id}>
                      <Avatar name={member.name} id={member.id} size="small" />
                      <span className="team-name">{member.name}</span>
                      {member.admin ? (
                        <span className="team-hint">{t("team.adminAll")}</span>
                      ) : (
                        <RightSelect
                          {...props}
                          areaId={area.id}
                          subject={{ kind: "member", id: member.id }}
                        />
                      )}
                      {showVia && (
                        <span className="team-hint" data-team="via">
                          {t("team.via", {
                            right: t(rightKey(via.right)),
                            groups: via.groups.join(", "),
                          })}
                        </span>
                      )}
                    </div>
                  );
                })}
                {team.groups.map((group) => (
                  <div className="team-right-row" key={group.id}>
                    <GroupBadge name={group.name} />
                    <span className="team-name">
                      {group.name} {t("team.group")}
                    </span>
                    <RightSelect
                      {...props}
                      areaId={area.id}
                      subject={{ kind: "group", id: group.id }}
                    />
                  </div>
                ))}
              </>
            ) : (
              area.noExport && <p className="team-hint">{t("team.noExportShort")}</p>
            )}
          </div>
        );
      })}
      {isAdmin(team, me) && (
        <NameForm
          value={name}
          setValue={setName}
          busy={s.busy}
          placeholder={t("team.areaName")}
          label={t("team.addArea")}
          input="area-name"
          button="area-add"
          submit={(text) => store.getState().createArea(text)}
        />
      )}
    </div>
  );
}

function NameForm(props: {
  value: string;
  setValue(text: string): void;
  busy: boolean;
  placeholder: string;
  label: string;
  input: string;
  button: string;
  submit(text: string): Promise<void>;
}) {
  const blank = props.value.trim() === "";
  return (
    <form
      className="team-add"
      onSubmit={(e) => {
        e.preventDefault();
        if (blank || props.busy) return;
        const text = props.value;
        props.setValue("");
        void props.submit(text);
      }}
    >
      <input
        maxLength={200}
        placeholder={props.placeholder}
        data-team={props.input}
        value={props.value}
        onChange={(e) => props.setValue(e.target.value)}
      />
      <button type="submit" data-team={props.button} disabled={blank || props.busy}>
        {props.label}
      </button>
    </form>
  );
}

// ---- groups -------------------------------------------------------------------------------

export function GroupsTab({ store, s }: TabProps) {
  const t = useTranslate();
  const team = s.rp!.team;
  const admin = isAdmin(team, s.cfg!.identity.id);
  const [name, setName] = useState("");
  const active = team.members.filter((m) => !m.removed);
  return (
    <div data-team="groups">
      {team.groups.length === 0 && <p className="team-empty">{t("team.noGroups")}</p>}
      {team.groups.map((group) => (
        <div className="team-group" data-team="group" data-name={group.name} key={group.id}>
          <div className="team-area-head">
            <strong>{group.name}</strong>
            {admin && (
              <button
                type="button"
                className="danger"
                data-team="group-remove"
                disabled={s.busy}
                onClick={() => void store.getState().removeGroup(group.id)}
              >
                {t("team.remove")}
              </button>
            )}
          </div>
          <div className="team-chips">
            {active.map((member) => {
              const inside = group.memberIds.includes(member.id);
              return (
                <label className="team-chip" key={member.id}>
                  <input
                    type="checkbox"
                    data-team="group-member"
                    checked={inside}
                    disabled={!admin || s.busy}
                    onChange={(e) =>
                      void store.getState().saveGroup({
                        id: group.id,
                        name: group.name,
                        memberIds: e.target.checked
                          ? [...group.memberIds, member.id]
                          : group.memberIds.filter((id) => id !== member.id),
                      })
                    }
                  />
                  <Avatar name={member.name} id={member.id} size="small" />
                  {member.name}
                </label>
              );
            })}
          </div>
        </div>
      ))}
      {admin && (
        <NameForm
          value={name}
          setValue={setName}
          busy={s.busy}
          placeholder={t("team.groupName")}
          label={t("team.addGroup")}
          input="group-name"
          button="group-add"
          submit={(text) => store.getState().saveGroup({ name: text, memberIds: [] })}
        />
      )}
    </div>
  );
}

// ---- blocks and prompts -------------------------------------------------------------------

/** Without export a text cannot be selected, copied, cut or dragged out. */
const noCopy = {
  onCopy: (e: ClipboardEvent) => e.preventDefault(),
  onCut: (e: ClipboardEvent) => e.preventDefault(),
  onContextMenu: (e: { preventDefault(): void }) => e.preventDefault(),
  onDragStart: (e: { preventDefault(): void }) => e.preventDefault(),
};

function TextBox(props: { text: string; exportable: boolean; marker: string }) {
  return (
    <pre
      className={`team-text${props.exportable ? "" : " locked"}`}
      data-team={props.marker}
      {...(props.exportable ? {} : noCopy)}
    >
      {props.text}
    </pre>
  );
}

/** The areas I may read and the selected one. */
function useAreaChoice(s: TeamStoreState) {
  const areas = readableAreas(s.rp!, s.cfg!.identity.id);
  const [chosen, setChosen] = useState("");
  const selected = areas.find((a) => a.id === chosen) ?? areas[0];
  return { areas, selected, setChosen };
}

export function putToast(t: Translate, result: PutResult | null, title: string) {
  if (result !== null) toast(t(`team.blocks.${result}`, { title }));
}

function HistoryBox(props: {
  s: TeamStoreState;
  areaId: string;
  itemId: string;
  exportable: boolean;
}) {
  const t = useTranslate();
  const lang = useStore(langStore, (l) => l.lang);
  const [shown, setShown] = useState(false);
  const [open, setOpen] = useState<number | null>(null);
  const [versions, setVersions] = useState<ItemVersion[] | null>(null);
  const { s, areaId, itemId } = props;
  useEffect(() => {
    if (!shown) return;
    let current = true;
    setVersions(null);
    void itemHistory(s.rp!, s.ring, areaId, itemId).then((found) => {
      if (current) setVersions(found);
    });
    return () => {
      current = false;
    };
  }, [shown, s.rp, s.ring, areaId, itemId]);
  const team = s.rp!.team;
  return (
    <div className="team-hist">
      <button
        type="button"
        className="link"
        data-team="hist-toggle"
        aria-expanded={shown}
        onClick={() => setShown(!shown)}
      >
        {t("team.hist")}
      </button>
      {shown &&
        (versions === null ? (
          <div>…</div>
        ) : versions.length === 0 ? (
          <div className="team-hint" data-team="hist-none">
            {t("team.hist.none")}
          </div>
        ) : (
          <div data-team="hist">
            {versions.map((version, i) => {
              const older = versions.slice(i + 1).find((v) => !v.deleted);
              return (
                <div
                  className="team-hist-rev"
                  data-team="hist-rev"
                  key={`${version.author}#${version.seq}`}
                >
                  <Avatar name={nameOf(team, version.author)} id={version.author} size="small" />
                  <span>
                    {version.deleted ? t("team.hist.deleted") : `v${version.rev}`} ·{" "}
                    {nameOf(team, version.author)}
                  </span>
                  <span className="team-hint">{formatWhen(version.at, lang)}</span>
                  {!version.deleted && (
                    <button
                      type="button"
                      data-team="hist-view"
                      onClick={() => setOpen(open === i ? null : i)}
                    >
                      {t(open === i ? "team.blocks.hide" : "team.blocks.view")}
                    </button>
                  )}
                  {open === i && (
                    <>
                      <TextBox
                        text={version.content}
                        exportable={props.exportable}
                        marker="hist-text"
                      />
                      {props.exportable && older && (
                        <DiffView before={older.content} after={version.content} t={t} />
                      )}
                    </>
                  )}
                </div>
              );
            })}
          </div>
        ))}
    </div>
  );
}

type Kind = "block" | "prompt";
type Relation = "same" | "differs" | "new";

/** The area choice, the view-only and empty notes and the adding row around a list of items. */
function ItemsFrame(props: {
  kind: Kind;
  s: TeamStoreState;
  choice: ReturnType<typeof useAreaChoice>;
  exportable: boolean;
  empty: boolean;
  onArea(): void;
  /** The choices for adding (with edit rights only). */
  adding?: { options: { value: string; label: string }[]; put(value: string): void };
  children: ReactNode;
}) {
  const t = useTranslate();
  const [picked, setPicked] = useState("");
  const { kind, choice } = props;
  const list = `${kind}s` as const;
  return (
    <div data-team={list}>
      {choice.areas.length > 1 && (
        <select
          data-team={`${list}-area`}
          value={choice.selected!.id}
          onChange={(e) => {
            choice.setChosen(e.target.value);
            props.onArea();
          }}
        >
          {choice.areas.map((area) => (
            <option key={area.id} value={area.id}>
              {area.name}
            </option>
          ))}
        </select>
      )}
      {!props.exportable && (
        <p className="team-hint" data-team={`${list}-viewonly`}>
          {t(`team.${list}.viewOnly`)}
        </p>
      )}
      {props.empty && (
        <p className="team-empty" data-team={`${list}-empty`}>
          {t(`team.${list}.none`)}
        </p>
      )}
      {props.children}
      {props.adding && (
        <>
          <div className="team-add">
            <select
              data-team={`${kind}-pick`}
              value={picked}
              onChange={(e) => setPicked(e.target.value)}
            >
              <option value="">{t(`team.${list}.pick`)}</option>
              {props.adding.options.map((option) => (
                <option key={option.value} value={option.value}>
                  {option.label}
                </option>
              ))}
            </select>
            <button
              type="button"
              data-team={`${kind}-put`}
              disabled={picked === "" || props.s.busy}
              onClick={() => {
                const value = picked;
                setPicked("");
                props.adding!.put(value);
              }}
            >
              {t("team.blocks.put")}
            </button>
          </div>
          {kind === "prompt" && <p className="team-hint">{t("team.prompts.note")}</p>}
        </>
      )}
    </div>
  );
}

/** Nothing readable: the one note of a panel without areas. */
function NoArea(props: { kind: Kind }) {
  const t = useTranslate();
  return (
    <div data-team={`${props.kind}s`}>
      <p className="team-empty" data-team={`${props.kind}s-none-area`}>
        {t("team.blocks.noArea")}
      </p>
    </div>
  );
}

/** One shared item: its head, its actions, its history and, when open, its text. */
function ItemCard(props: {
  kind: Kind;
  s: TeamStoreState;
  areaId: string;
  itemId: string;
  title: string;
  meta: string;
  relation: Relation;
  exportable: boolean;
  content: string;
  /** The local copy's text, for the comparison. */
  localContent?: string;
  open: boolean;
  toggle(): void;
  adopt?: { label: string; run(): void };
  updateLocal?: { label: string; run(): void };
  push?: () => void;
  remove?: () => void;
}) {
  const t = useTranslate();
  const { kind, relation, exportable } = props;
  const differs = relation === "differs" && props.localContent !== undefined;
  return (
    <div className="team-item" data-team={kind} data-title={props.title}>
      <div className="team-item-head">
        <strong>{props.title}</strong>
        <span className="team-hint">{props.meta}</span>
        {exportable && relation !== "new" && (
          <span className="team-tag" data-team={`${kind}-rel`}>
            {t(`team.${kind}s.rel.${relation}`)}
          </span>
        )}
      </div>
      <div className="team-buttons">
        <button type="button" data-team={`${kind}-view`} onClick={props.toggle}>
          {t(props.open ? "team.blocks.hide" : "team.blocks.view")}
        </button>
        {exportable && relation === "new" && props.adopt && (
          <button type="button" data-team={`${kind}-adopt`} onClick={props.adopt.run}>
            {props.adopt.label}
          </button>
        )}
        {exportable && differs && props.updateLocal && (
          <button type="button" data-team={`${kind}-update-local`} onClick={props.updateLocal.run}>
            {props.updateLocal.label}
          </button>
        )}
        {differs && props.push && (
          <button
            type="button"
            data-team={`${kind}-push`}
            disabled={props.s.busy}
            onClick={props.push}
          >
            {t("team.blocks.push")}
          </button>
        )}
        {props.remove && (
          <button
            type="button"
            className="danger"
            data-team={`${kind}-remove`}
            disabled={props.s.busy}
            onClick={props.remove}
          >
            {t("team.blocks.remove")}
          </button>
        )}
      </div>
      <HistoryBox s={props.s} areaId={props.areaId} itemId={props.itemId} exportable={exportable} />
      {props.open && (
        <>
          <TextBox text={props.content} exportable={exportable} marker={`${kind}-text`} />
          {exportable && differs && (
            <DiffView before={props.localContent!} after={props.content} t={t} />
          )}
        </>
      )}
    </div>
  );
}

/** Asks, then removes the item from the area. */
function removal(
  store: TeamStoreApi,
  t: Translate,
  kind: Kind,
  areaId: string,
  id: string,
  title: string,
) {
  return async () => {
    if (!(await confirm(t("team.blocks.removeConfirm", { title })))) return;
    const actions = store.getState();
    await (kind === "block" ? actions.removeBlock(areaId, id) : actions.removePrompt(areaId, id));
  };
}

export function BlocksTab({ store, s }: TabProps) {
  const t = useTranslate();
  const library = useDocs((d) => d.library);
  const choice = useAreaChoice(s);
  const [openId, setOpenId] = useState<string | null>(null);
  const area = choice.selected;
  if (!area) return <NoArea kind="block" />;
  const team = s.rp!.team;
  const me = s.cfg!.identity.id;
  const edit = canEdit(team, me, area.id);
  const exportable = canExport(team, me, area.id);
  const blocks = s.blocks[area.id] ?? [];
  const put = async (item: LibraryItem) =>
    putToast(t, await store.getState().putBlock(area.id, item), item.title);
  const sorted = [...library].sort((a, b) => a.title.localeCompare(b.title));
  return (
    <ItemsFrame
      kind="block"
      s={s}
      choice={choice}
      exportable={exportable}
      empty={blocks.length === 0}
      onArea={() => setOpenId(null)}
      adding={
        edit
          ? {
              options: sorted.map((item) => ({ value: item.id, label: item.title })),
              put: (id) => {
                const item = library.find((i) => i.id === id);
                if (item) void put(item);
              },
            }
          : undefined
      }
    >
      {blocks.map(({ doc, author }) => {
        const { relation, local } = blockRelation(library, doc);
        return (
          <ItemCard
            key={doc.id}
            kind="block"
            s={s}
            areaId={area.id}
            itemId={doc.id}
            title={doc.title}
            meta={`v${doc.version} · ${t("team.blocks.by", { name: nameOf(team, author) })}`}
            relation={relation}
            exportable={exportable}
            content={doc.content}
            localContent={local?.content}
            open={openId === doc.id}
            toggle={() => setOpenId(openId === doc.id ? null : doc.id)}
            adopt={{
              label: t("team.blocks.adopt"),
              run: () => {
                importBlock(doc);
                toast(t("team.blocks.adopted", { title: doc.title }));
              },
            }}
            updateLocal={{
              label: t("team.blocks.updateLocal"),
              run: () => {
                updateFromImport(local!, doc);
                toast(t("team.blocks.updatedLocal", { title: doc.title }));
              },
            }}
            push={edit && local ? () => void put(local) : undefined}
            remove={edit ? removal(store, t, "block", area.id, doc.id, doc.title) : undefined}
          />
        );
      })}
    </ItemsFrame>
  );
}

export function PromptsTab({ store, s }: TabProps) {
  const t = useTranslate();
  const tabs = useDocs((d) => d.tabs);
  const images = useDocs((d) => d.images);
  const choice = useAreaChoice(s);
  const [openId, setOpenId] = useState<string | null>(null);
  const area = choice.selected;
  if (!area) return <NoArea kind="prompt" />;
  const team = s.rp!.team;
  const me = s.cfg!.identity.id;
  const edit = canEdit(team, me, area.id);
  const exportable = canExport(team, me, area.id);
  const prompts = s.prompts[area.id] ?? [];
  const untitled = t("common.untitled");
  const shown = (tab: Tab) => tabDisplayTitle(tab, untitled);
  const put = async (tab: Tab) =>
    putToast(t, await store.getState().putPrompt(area.id, tab.id), shown(tab));
  const offered = tabs.filter((tab) => tab.content.trim() !== "" || tab.anchors.length > 0);
  return (
    <ItemsFrame
      kind="prompt"
      s={s}
      choice={choice}
      exportable={exportable}
      empty={prompts.length === 0}
      onArea={() => setOpenId(null)}
      adding={
        edit
          ? {
              options: offered.map((tab) => ({ value: tab.id, label: shown(tab) })),
              put: (id) => {
                const tab = tabs.find((x) => x.id === id);
                if (tab) void put(tab);
              },
            }
          : undefined
      }
    >
      {prompts.map((prompt) => {
        const localId = s.cfg!.adopted?.[prompt.id];
        const local = tabs.find((tab) => tab.id === localId);
        const relation: Relation = !local
          ? "new"
          : samePrompt(
                {
                  ...local,
                  title: shown(local),
                  anchors: sharedAnchors(local.anchors, images[local.id]),
                },
                prompt,
              )
            ? "same"
            : "differs";
        const pictures = Object.keys(prompt.images).length;
        const meta = [
          `r${prompt.rev}`,
          ...(pictures === 0
            ? []
            : [
                pictures === 1
                  ? t("team.prompts.image")
                  : t("team.prompts.images", { n: pictures }),
              ]),
          t("team.blocks.by", { name: nameOf(team, prompt.author) }),
        ].join(" · ");
        return (
          <ItemCard
            key={prompt.id}
            kind="prompt"
            s={s}
            areaId={area.id}
            itemId={prompt.id}
            title={prompt.title}
            meta={meta}
            relation={relation}
            exportable={exportable}
            content={prompt.content}
            localContent={local?.content}
            open={openId === prompt.id}
            toggle={() => setOpenId(openId === prompt.id ? null : prompt.id)}
            adopt={{
              label: t("team.prompts.adopt"),
              run: async () => {
                if (await store.getState().adoptPrompt(prompt, false)) {
                  toast(t("team.prompts.adopted", { title: prompt.title }));
                }
              },
            }}
            updateLocal={{
              label: t("team.prompts.updateLocal"),
              run: async () => {
                const ask = t("team.prompts.overwriteConfirm", { title: shown(local!) });
                if (!(await confirm(ask))) return;
                await store.getState().adoptPrompt(prompt, true);
                toast(t("team.prompts.updatedLocal", { title: prompt.title }));
              },
            }}
            push={edit && local ? () => void put(local) : undefined}
            remove={
              edit ? removal(store, t, "prompt", area.id, prompt.id, prompt.title) : undefined
            }
          />
        );
      })}
    </ItemsFrame>
  );
}

// ---- activity -----------------------------------------------------------------------------

const PAGE = 100;

/** The row's message (the author's current name, the other names as the row carries them). */
export function activityText(t: Translate, row: ActivityRow, team: TeamState): string {
  const who = nameOf(team, row.author);
  const w = row.what;
  switch (w.k) {
    case "member-add":
      return t(w.admin ? "team.audit.m.addAdmin" : "team.audit.m.add", { who, name: w.name });
    case "member-admin":
      return t(w.admin ? "team.audit.m.admin" : "team.audit.m.unadmin", { who, name: w.name });
    case "member-rename":
      return t("team.audit.m.rename", { who, name: w.name });
    case "member-remove":
      return t("team.audit.m.remove", { who, name: w.name });
    case "group-set":
      return t("team.audit.g.set", { who, name: w.name, n: w.n });
    case "group-remove":
      return t("team.audit.g.remove", { who, name: w.name });
    case "area-create":
      return t("team.audit.a.create", { who, name: w.name });
    case "area-rename":
      return t("team.audit.a.rename", { who, name: w.name });
    case "area-lock":
      return t(w.locked ? "team.audit.a.lock" : "team.audit.a.unlock", { who, area: w.area });
    case "grant":
      return w.right
        ? t("team.audit.grant", { who, name: w.who, area: w.area, right: t(rightKey(w.right)) })
        : t("team.audit.revoke", { who, name: w.who, area: w.area });
    case "lease":
      return t("team.audit.lease", { who, hours: w.hours });
    case "item": {
      const what =
        w.title !== undefined
          ? t(`team.audit.kind.${w.type}`, { title: w.title })
          : t(`team.audit.kind.${w.type}Any`);
      return t(`team.audit.item.${w.op}`, { who, what, area: w.area });
    }
  }
}

/** The text key of a rejection reason, by its words. */
export function reasonKey(reason: string): string {
  if (reason.includes("Berechtigung")) return "team.audit.why.noRight";
  if (reason.includes("Entzug")) return "team.audit.why.concurrent";
  if (reason.includes("letzter Admin")) return "team.audit.why.lastAdmin";
  return "team.audit.why.other";
}

export function ActivityTab({ s }: TabProps) {
  const t = useTranslate();
  const lang = useStore(langStore, (l) => l.lang);
  const [rows, setRows] = useState<ActivityRow[] | null>(null);
  const [filter, setFilter] = useState<"all" | "people" | "content">("all");
  const [count, setCount] = useState(PAGE);
  useEffect(() => {
    let current = true;
    void buildActivity(s.rp!, s.ring).then((built) => {
      if (current) setRows(built);
    });
    return () => {
      current = false;
    };
  }, [s.rp, s.ring]);
  if (rows === null) return <div data-team="audit">…</div>;
  const team = s.rp!.team;
  const filtered = rows
    .filter((r) => filter === "all" || (filter === "content") === r.content)
    .reverse();
  return (
    <div data-team="audit">
      <select
        data-team="audit-filter"
        value={filter}
        onChange={(e) => {
          setFilter(e.target.value as typeof filter);
          setCount(PAGE);
        }}
      >
        {(["all", "people", "content"] as const).map((f) => (
          <option key={f} value={f}>
            {t(`team.audit.filter.${f}`)}
          </option>
        ))}
      </select>
      {filtered.length === 0 && (
        <p className="team-empty" data-team="audit-empty">
          {t("team.audit.empty")}
        </p>
      )}
      {filtered.slice(0, count).map((row) => (
        <div
          className="team-audit-row"
          data-team="audit-row"
          data-rejected={row.error !== undefined ? "1" : undefined}
          key={row.key}
        >
          <Avatar name={nameOf(team, row.author)} id={row.author} size="small" />
          <span className="team-audit-text">{activityText(t, row, team)}</span>
          {row.error !== undefined && (
            <span className="team-tag err">
              {t("team.audit.rejected")}: {t(reasonKey(row.error))}
            </span>
          )}
          <span className="team-hint" title={t("team.audit.clock")}>
            {formatWhen(row.at, lang)}
          </span>
        </div>
      ))}
      {filtered.length > count && (
        <button type="button" data-team="audit-more" onClick={() => setCount(count + PAGE)}>
          {t("team.audit.more")}
        </button>
      )}
    </div>
  );
}
