/**
 * The import dialog: a shared text, pasted or read from a file, the code found in it, and a
 * preview of what it would add or change in the library before anything is stored.
 */
import { useEffect, useMemo, useRef, useState } from "react";
import { bridge } from "../bridge/bridge";
import { DiffView } from "../editor/DiffView";
import { useTranslate } from "../i18n/translate";
import { useDocs, type LibFolder } from "../store";
import {
  classifyPackItems,
  decodeSharedText,
  findLibMatch,
  importBlock,
  importPack,
  importState,
  updateFromImport,
  type ImportProblem,
} from "./importing";
import type { Project } from "./LibraryPanel";
import { ModalDialog } from "../settings/ModalDialog";
import { PACK_EXTENSION, SHARE_EXTENSION } from "./shareText";
import type { PackPayload, SharePayload } from "./shareCode";

type Problem = ImportProblem | "file";

const PROBLEM_TEXT: Record<Problem, string> = {
  noCode: "import.noCode",
  tooBig: "import.tooBig",
  invalid: "import.invalid",
  file: "import.fileFailed",
};

export function ImportDialog(props: {
  text: string;
  onClose(): void;
  onDone(message: string): void;
}) {
  const t = useTranslate();
  const [text, setText] = useState(props.text);
  const [block, setBlock] = useState<SharePayload | null>(null);
  const [pack, setPack] = useState<PackPayload | null>(null);
  const [problem, setProblem] = useState<Problem | null>(null);
  const area = useRef<HTMLTextAreaElement>(null);

  useEffect(() => area.current?.focus(), []);

  // Only the run of the text shown may set the result: a slower run of an older text is dropped.
  useEffect(() => {
    let current = true;
    setBlock(null);
    setPack(null);
    setProblem(null);
    void decodeSharedText(text).then((decoded) => {
      if (!current) return;
      if (decoded.kind === "block") setBlock(decoded.payload);
      else if (decoded.kind === "pack") setPack(decoded.pack);
      else if (decoded.kind === "problem") setProblem(decoded.problem);
    });
    return () => {
      current = false;
    };
  }, [text]);

  const openFile = async () => {
    let path: string | string[] | null;
    try {
      path = await bridge.open({
        multiple: false,
        filters: [
          {
            name: t("import.fileFilter"),
            extensions: [SHARE_EXTENSION, PACK_EXTENSION, "txt"],
          },
        ],
      });
      if (path === null) return;
      const read = await bridge.readTextFile(Array.isArray(path) ? path[0] : path);
      setText(read);
    } catch (error) {
      console.error("reading the shared file failed", error);
      setProblem("file");
    }
  };

  return (
    <ModalDialog
      title={t("import.title")}
      className="wide import"
      name="import"
      close={props.onClose}
    >
      <div className="muted">{t("import.hint")}</div>
      <textarea
        ref={area}
        className="mono import-text"
        rows={4}
        spellCheck={false}
        value={text}
        placeholder={t("import.placeholder")}
        onChange={(event) => setText(event.target.value)}
      />
      <div className="import-status">
        <button type="button" data-import="file" onClick={() => void openFile()}>
          {t("import.file")}
        </button>
        {problem && (
          <span className="import-problem" role="status" data-problem={problem}>
            {t(PROBLEM_TEXT[problem])}
          </span>
        )}
      </div>
      {!problem && block && (
        <BlockPreview payload={block} onClose={props.onClose} onDone={props.onDone} />
      )}
      {!problem && pack && (
        <PackPreview pack={pack} onClose={props.onClose} onDone={props.onDone} />
      )}
    </ModalDialog>
  );
}

function useProjects(): Project[] {
  const nodes = useDocs((s) => s.nodes);
  return useMemo(
    () => nodes.filter((n) => n.kind === "project").map((n) => ({ id: n.id, name: n.name })),
    [nodes],
  );
}

function BlockPreview(props: {
  payload: SharePayload;
  onClose(): void;
  onDone(message: string): void;
}) {
  const t = useTranslate();
  const { payload } = props;
  const library = useDocs((s) => s.library);
  const folders = useDocs((s) => s.libFolders);
  const projects = useProjects();
  const [folderId, setFolderId] = useState<string | null>(null);
  const [projectId, setProjectId] = useState<string | null>(null);
  const match = findLibMatch(library, payload);
  const state = importState(match, payload);
  const template = payload.kind === "template";

  const add = (asCopy: boolean) => {
    const added = importBlock(
      payload,
      { folderId, projectIds: projectId ? [projectId] : [] },
      asCopy,
    );
    props.onDone(t("import.done", { title: added.title }));
  };

  return (
    <div className="import-preview" data-state={state}>
      <div className="import-head">
        <span className={`badge ${payload.kind}`}>{template ? "T" : "B"}</span>
        <strong>{payload.title}</strong>
        <span className="muted">
          {t(template ? "import.kindTemplate" : "import.kindBlock")} ·{" "}
          {t("import.version", { v: String(payload.version) })}
        </span>
      </div>
      {state === "same" && <div className="muted">{t("import.exists")}</div>}
      {state === "changed" && match && (
        <>
          <div>{t("import.changed")}</div>
          <DiffView before={match.content} after={payload.content} t={t} />
        </>
      )}
      {state === "new" && <pre className="preview import-content">{payload.content}</pre>}
      {state !== "same" && (
        <Choices
          folders={folders}
          projects={projects}
          folderId={folderId}
          projectId={projectId}
          setFolderId={setFolderId}
          setProjectId={setProjectId}
        />
      )}
      <div className="dialog-actions">
        <button type="button" onClick={props.onClose}>
          {t("common.cancel")}
        </button>
        {state === "changed" && match && (
          <>
            <button type="button" data-import="copy" onClick={() => add(true)}>
              {t("import.keepCopy")}
            </button>
            <button
              type="button"
              className="primary"
              data-import="update"
              onClick={() => {
                updateFromImport(match, payload);
                props.onDone(t("import.updated", { title: match.title }));
              }}
            >
              {t("import.update")}
            </button>
          </>
        )}
        {state === "new" && (
          <button type="button" className="primary" data-import="do" onClick={() => add(false)}>
            {t("import.do")}
          </button>
        )}
      </div>
    </div>
  );
}

function Choices(props: {
  folders: readonly LibFolder[];
  projects: readonly Project[];
  folderId: string | null;
  projectId: string | null;
  setFolderId(id: string | null): void;
  setProjectId(id: string | null): void;
}) {
  const t = useTranslate();
  if (props.folders.length === 0 && props.projects.length === 0) return null;
  return (
    <div className="import-choices">
      {props.folders.length > 0 && (
        <label>
          {t("import.folder")}{" "}
          <select
            data-import="folder"
            value={props.folderId ?? ""}
            onChange={(event) => props.setFolderId(event.target.value || null)}
          >
            <option value="">{t("import.noFolder")}</option>
            {props.folders.map((folder) => (
              <option key={folder.id} value={folder.id}>
                {folder.name}
              </option>
            ))}
          </select>
        </label>
      )}
      {props.projects.length > 0 && (
        <label>
          {t("import.scope")}{" "}
          <select
            data-import="scope"
            value={props.projectId ?? ""}
            onChange={(event) => props.setProjectId(event.target.value || null)}
          >
            <option value="">{t("import.everywhere")}</option>
            {props.projects.map((project) => (
              <option key={project.id} value={project.id}>
                {project.name}
              </option>
            ))}
          </select>
        </label>
      )}
    </div>
  );
}

const STATE_TEXT = {
  new: "import.packNew",
  same: "import.packSame",
  changed: "import.packChanged",
};

function PackPreview(props: { pack: PackPayload; onClose(): void; onDone(message: string): void }) {
  const t = useTranslate();
  const { pack } = props;
  const library = useDocs((s) => s.library);
  const items = useMemo(() => classifyPackItems(library, pack), [library, pack]);
  const [update, setUpdate] = useState(true);
  const [prompts, setPrompts] = useState(true);
  const fresh = items.filter((c) => c.state === "new").length;
  const changed = items.filter((c) => c.state === "changed").length;
  const work =
    fresh + (update ? changed : 0) + (prompts && pack.prompts.length > 0 ? pack.prompts.length : 0);
  return (
    <div className="import-preview" data-state="pack">
      <div className="import-head">
        <span className="badge template">P</span>
        <strong>{pack.title}</strong>
        <span className="muted">
          {t("import.packInfo", { n: String(pack.items.length), p: String(pack.prompts.length) })}
        </span>
      </div>
      {pack.description !== "" && <div className="muted">{pack.description}</div>}
      <ul className="import-pack-list">
        {items.map((c) => (
          <li key={c.doc.id} data-state={c.state}>
            <span className={`badge ${c.doc.kind}`}>{c.doc.kind === "template" ? "T" : "B"}</span>
            <span className="import-pack-title">{c.doc.title}</span>
            <span className="muted">{t(STATE_TEXT[c.state])}</span>
          </li>
        ))}
      </ul>
      {changed > 0 && (
        <Switch
          on={update}
          set={setUpdate}
          name="update"
          label={t("import.packUpdate", { n: String(changed) })}
        />
      )}
      {pack.prompts.length > 0 && (
        <Switch
          on={prompts}
          set={setPrompts}
          name="prompts"
          label={t("import.packPrompts", { p: String(pack.prompts.length) })}
        />
      )}
      {fresh > 0 && <div className="muted">{t("import.packFolder", { name: pack.title })}</div>}
      {work === 0 && <div className="muted">{t("import.packNothing")}</div>}
      <div className="dialog-actions">
        <button type="button" onClick={props.onClose}>
          {t("common.cancel")}
        </button>
        <button
          type="button"
          className="primary"
          data-import="pack"
          disabled={work === 0}
          onClick={() => {
            const done = importPack(pack, items, { update, prompts });
            props.onDone(
              t("import.packDone", {
                title: pack.title,
                n: String(done.added),
                u: String(done.updated),
              }),
            );
          }}
        >
          {t("import.packDo")}
        </button>
      </div>
    </div>
  );
}

function Switch(props: { on: boolean; set(on: boolean): void; name: string; label: string }) {
  return (
    <label className="check import-switch">
      <span className="switch">
        <input
          type="checkbox"
          data-import={props.name}
          checked={props.on}
          onChange={(event) => props.set(event.target.checked)}
        />
        <span className="switch-track" />
      </span>
      {props.label}
    </label>
  );
}
