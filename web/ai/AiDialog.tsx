/**
 * The AI dialog: what is sent and where, the instruction, the streamed answer, and the checks
 * that must pass before the answer may replace the text.
 */
import { useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "zustand";
import { bridge, type AiEvent, type ChatRequest, type StreamHandle } from "../bridge/bridge";
import { DiffView } from "../editor/DiffView";
import { estimateTokens, listVars } from "../editor/vars";
import { useTranslate, type Translate } from "../i18n/translate";
import { pageStorage } from "../store/pageStorage";
import type { AiScope } from "./dialog";
import {
  AI_TOKEN_WARNING,
  aiPresets,
  buildAiMessages,
  checkPlaceholders,
  checkVars,
  cleanAiAnswer,
  presetInstructions,
  type AiMode,
  type AiPreset,
  type AiSource,
} from "./protect";
import {
  aiApiStyle,
  aiCloudNames,
  aiErrorText,
  aiProviderLabel,
  asAiError,
  hostOf,
  isCloudProvider,
  isLocalHost,
} from "./providers";
import { aiSettingsStore, isConfigured, readAiKey, type AiSettingsStore } from "./settings";
import { Choices } from "./Choices";
import "./ai.css";

// The settings dialog's remembered tab (read there; the settings module is not imported here,
// since it mounts this feature's own panel).
const SETTINGS_TAB_KEY = "kv.settingsTab";

type Phase = "form" | "run" | "result" | "error";
type KeyState = "open" | "present" | "missing";

export interface AiDialogServices {
  settings: AiSettingsStore;
  readKey: typeof readAiKey;
  chat(request: ChatRequest, onEvent: (event: AiEvent) => void): Promise<StreamHandle>;
}

const defaultServices: AiDialogServices = {
  settings: aiSettingsStore,
  readKey: readAiKey,
  chat: (request, onEvent) => bridge.aiChat(request, onEvent),
};

export interface AiDialogProps {
  mode: AiMode;
  scope: AiScope;
  source?: AiSource;
  stale(): boolean;
  onAccept(text: string): void;
  onClose(): void;
  onOpenSettings(): void;
  services?: AiDialogServices;
}

const MODE_TITLES: Record<AiScope, string> = {
  cursor: "ai.dlg.generate",
  selection: "ai.dlg.improveSel",
  all: "ai.dlg.improveAll",
};

/**
 * Appends text to a box that holds one element a line, so that the new text dirties only the
 * last line and the layout of a long answer is not redone as a whole for each frame.
 */
function appendLines(box: HTMLElement, text: string): void {
  const lines = text.split("\n");
  let line = box.lastElementChild;
  lines.forEach((piece, k) => {
    if (!line || k > 0) {
      line = document.createElement("div");
      box.append(line);
    }
    line.append(k < lines.length - 1 ? piece + "\n" : piece);
  });
}

/** The first problem that blocks accepting an answer, as its text, or null. */
function blockingProblem(
  t: Translate,
  answer: string,
  source: AiSource | undefined,
  stale: boolean,
): string | null {
  if (answer.trim() === "") return t("ai.emptyResult");
  if (stale) return t("ai.stale");
  if (!source) return null;
  const placeholders = checkPlaceholders(
    answer,
    source.held.map((range) => range.placeholder),
  );
  if (!placeholders.ok)
    return t(`ai.problem.${placeholders.problem}`, { ph: placeholders.placeholder });
  const vars = checkVars(source.sent, answer);
  if (!vars.ok) return t("ai.problem.var", { var: `{{${vars.name}}}` });
  return null;
}

export function AiDialog(props: AiDialogProps) {
  const { mode, scope, source } = props;
  const services = props.services ?? defaultServices;
  const t = useTranslate();
  const settings = useStore(services.settings);
  const { provider, url, model } = settings;
  const cloud = isCloudProvider(provider);

  const [keyState, setKeyState] = useState<KeyState>(cloud ? "open" : "present");
  const [phase, setPhase] = useState<Phase>("form");
  const [preset, setPreset] = useState<AiPreset>("clearer");
  const [custom, setCustom] = useState("");
  const [request, setRequest] = useState("");
  const [streamed, setStreamed] = useState("");
  const [error, setError] = useState<{ kind: string; message: string } | null>(null);
  const running = useRef<StreamHandle | null>(null);
  const run = useRef(0);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!isCloudProvider(provider)) {
      setKeyState("present");
      return;
    }
    let live = true;
    setKeyState("open");
    void services.readKey(provider).then((key) => live && setKeyState(key ? "present" : "missing"));
    return () => {
      live = false;
    };
  }, [provider, services]);

  // The growing answer is appended to its element once a frame, outside React, so a fast
  // stream costs one small append per frame rather than a render of the whole text per piece.
  const pending = useRef({ all: "", text: "", frame: 0 });
  const shown = useRef<HTMLPreElement>(null);
  const flush = () => {
    cancelAnimationFrame(pending.current.frame);
    pending.current.frame = 0;
    const box = shown.current;
    if (box && pending.current.text !== "") appendLines(box, pending.current.text);
    pending.current.text = "";
  };
  const append = (text: string) => {
    pending.current.all += text;
    pending.current.text += text;
    if (pending.current.frame === 0) pending.current.frame = requestAnimationFrame(flush);
  };

  const stop = () => {
    run.current++;
    running.current?.cancel();
    running.current = null;
    cancelAnimationFrame(pending.current.frame);
    pending.current = { all: "", text: "", frame: 0 };
  };

  // Every way of closing, unmounting included, stops a running chat.
  const closeRef = useRef(props.onClose);
  closeRef.current = props.onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      stop();
      closeRef.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      stop();
    };
  }, []);

  const close = () => {
    stop();
    props.onClose();
  };

  const configured = isConfigured(settings) && keyState !== "missing";
  const sent = source?.sent ?? "";
  const instruction =
    mode === "generate"
      ? request.trim()
      : preset === "custom"
        ? custom.trim()
        : presetInstructions[preset];
  const tokens = estimateTokens(sent + instruction);
  const vars = useMemo(() => listVars(sent), [sent]);
  const canSend =
    configured &&
    keyState !== "open" &&
    instruction !== "" &&
    (mode === "generate" || /\S/.test(sent));

  const send = async () => {
    stop();
    const mine = run.current;
    setStreamed("");
    setError(null);
    setPhase("run");
    const fail = (reason: unknown) => {
      if (run.current !== mine) return;
      flush();
      running.current = null;
      setError(asAiError(reason));
      setPhase("error");
    };
    try {
      const key = await services.readKey(provider);
      if (run.current !== mine) return;
      const messages = buildAiMessages(
        mode,
        instruction,
        sent,
        (source?.held.length ?? 0) > 0,
        vars.length > 0,
      );
      const handle = await services.chat(
        {
          base_url: url.trim(),
          api_key: key,
          model: model.trim(),
          messages,
          api: aiApiStyle(provider),
        },
        (event) => {
          if (run.current !== mine) return;
          if (event.type === "chunk") append(event.text);
          else if (event.type === "done") {
            flush();
            setStreamed(pending.current.all);
            running.current = null;
            setPhase("result");
          } else fail(event);
        },
      );
      if (run.current !== mine) handle.cancel();
      else running.current = handle;
    } catch (reason) {
      fail(reason);
    }
  };

  const answer = useMemo(
    () =>
      phase !== "result"
        ? ""
        : mode === "generate" || !source
          ? streamed.trim()
          : cleanAiAnswer(streamed, source.original),
    [phase, mode, source, streamed],
  );
  const problem = useMemo(
    () => (phase === "result" ? blockingProblem(t, answer, source, props.stale()) : null),
    // The editor is read again for each new answer; the stale check itself is not reactive.
    [phase, answer, source, t, props],
  );
  const unchanged = mode === "improve" && answer === sent;

  const openSettings = () => {
    try {
      pageStorage()?.setItem(SETTINGS_TAB_KEY, "ai");
    } catch {
      // The settings open on their last tab instead.
    }
    stop();
    props.onOpenSettings();
  };

  const host = hostOf(url);
  const target = isLocalHost(url)
    ? t("ai.targetLocal", { provider: aiProviderLabel(provider) ?? host })
    : t("ai.targetRemote", { host: cloud ? `${aiCloudNames[provider]} (${host})` : host });
  const grouped = (n: number) => new Intl.NumberFormat().format(n);

  return (
    <div
      className="overlay"
      onMouseDown={(event) => {
        if (!box.current?.contains(event.target as Node)) close();
      }}
    >
      <div ref={box} className="dialog ai-dialog" role="dialog" aria-modal="true" data-dialog="ai">
        <div className="dialog-head">
          <h3>
            {t("ai.title")}: {t(MODE_TITLES[scope])}
          </h3>
          <button
            type="button"
            className="icon"
            aria-label={t("common.close")}
            title={t("common.close")}
            onClick={close}
          >
            ×
          </button>
        </div>
        <div className="dialog-body">
          {!configured ? (
            <>
              <p className="muted" data-ai="note">
                {isConfigured(settings) && cloud
                  ? t("ai.noKey", { name: aiCloudNames[provider] })
                  : t("ai.notSet")}
              </p>
              <div className="panel-actions">
                <button type="button" onClick={close}>
                  {t("common.cancel")}
                </button>
                <button type="button" className="primary" data-ai="settings" onClick={openSettings}>
                  {t("ai.openSettings")}
                </button>
              </div>
            </>
          ) : (
            <>
              <div className="ai-target" data-ai="target">
                {target}
              </div>
              <div className="muted" data-ai="model">
                {t("ai.modelIs", { model })}
              </div>
              {cloud && (phase === "form" || phase === "error") && (
                <div className="muted" data-ai="cost">
                  {t("ai.costNote", { name: aiCloudNames[provider] })}
                </div>
              )}

              {(phase === "form" || phase === "error") && (
                <>
                  {mode === "generate" ? (
                    <label className="field">
                      <span>{t("ai.genLabel")}</span>
                      <textarea
                        rows={3}
                        autoFocus
                        data-ai="request"
                        placeholder={t("ai.genPh")}
                        value={request}
                        onChange={(event) => setRequest(event.target.value)}
                      />
                    </label>
                  ) : (
                    <>
                      <div className="field">
                        <span id="ai-instruction">{t("ai.instruction")}</span>
                        <Choices<AiPreset>
                          className="seg"
                          group={{ "aria-labelledby": "ai-instruction", "data-ai": "presets" }}
                          values={aiPresets}
                          value={preset}
                          label={(id) => t(`ai.preset.${id}`)}
                          onPick={setPreset}
                        />
                        {preset === "custom" && (
                          <textarea
                            rows={2}
                            autoFocus
                            data-ai="custom"
                            placeholder={t("ai.customPh")}
                            value={custom}
                            onChange={(event) => setCustom(event.target.value)}
                          />
                        )}
                      </div>
                      <div className="field">
                        <span>
                          {t("ai.sentLabel")} ({t("ai.size", { tokens: grouped(tokens) })})
                        </span>
                        <pre className="ai-sent" data-ai="sent">
                          {sent}
                        </pre>
                      </div>
                      {source && source.held.length > 0 && (
                        <div className="ai-held" data-ai="held">
                          <div className="muted">{t("ai.heldNote")}</div>
                          <ul>
                            {source.held.map((range) => (
                              <li key={range.placeholder}>
                                {range.placeholder}
                                {range.kind === "block" ? ` · v${range.rev}` : ""}
                              </li>
                            ))}
                          </ul>
                        </div>
                      )}
                      {vars.length > 0 && (
                        <div className="muted" data-ai="vars">
                          {t("ai.varsNote", { vars: vars.map((name) => `{{${name}}}`).join(", ") })}
                        </div>
                      )}
                      {tokens > AI_TOKEN_WARNING && (
                        <div className="ai-warn" data-ai="sizeWarn">
                          {t("ai.sizeWarn", { tokens: grouped(tokens) })}
                        </div>
                      )}
                    </>
                  )}
                  {phase === "error" && error && (
                    <div className="err" role="alert" data-ai="error" data-kind={error.kind}>
                      {aiErrorText(error, url, model, t)}
                    </div>
                  )}
                  <div className="panel-actions">
                    <button type="button" onClick={close}>
                      {t("common.cancel")}
                    </button>
                    <button
                      type="button"
                      className="primary"
                      data-ai="send"
                      disabled={!canSend}
                      onClick={() => void send()}
                    >
                      {t("ai.send")}
                    </button>
                  </div>
                </>
              )}

              {phase === "run" && (
                <>
                  <div className="muted" data-ai="running">
                    {t("ai.running")}
                  </div>
                  <pre ref={shown} className="ai-stream" data-ai="stream" />
                  <div className="panel-actions">
                    <button
                      type="button"
                      data-ai="stop"
                      onClick={() => {
                        stop();
                        setPhase("form");
                      }}
                    >
                      {t("ai.stop")}
                    </button>
                  </div>
                </>
              )}

              {phase === "result" && (
                <>
                  <div className="field">
                    <span>{t("ai.result")}</span>
                    {mode === "generate" ? (
                      <pre className="ai-stream" data-ai="answer">
                        {answer}
                      </pre>
                    ) : unchanged ? (
                      <div className="muted" data-ai="noChange">
                        {t("ai.noChange")}
                      </div>
                    ) : (
                      <DiffView before={sent} after={answer} t={t} />
                    )}
                  </div>
                  {problem && (
                    <div className="err" role="alert" data-ai="problem">
                      {problem}
                    </div>
                  )}
                  <div className="panel-actions">
                    <button type="button" data-ai="discard" onClick={close}>
                      {t("ai.discard")}
                    </button>
                    <button type="button" data-ai="retry" onClick={() => setPhase("form")}>
                      {t("ai.retry")}
                    </button>
                    <button
                      type="button"
                      className="primary"
                      data-ai="accept"
                      disabled={problem !== null || unchanged}
                      onClick={() => props.onAccept(answer)}
                    >
                      {t("ai.accept")}
                    </button>
                  </div>
                </>
              )}
            </>
          )}
        </div>
      </div>
    </div>
  );
}
