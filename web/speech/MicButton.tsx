/**
 * The editor toolbar's dictation group: the microphone button with, while recording, the
 * level meter and the elapsed time, and while transcribing a short note.
 */
import { useStore } from "zustand";
import { useTranslate, type Translate } from "../i18n/translate";
import { Icon } from "../styles/Icon";
import type { SpeechState, SpeechStore } from "./speechStore";
import "./speech.css";

/** m:ss, whole minutes then the whole seconds as two digits. */
export function formatElapsed(secs: number | null): string {
  const whole = Math.max(0, Math.floor(secs ?? 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** The meter's fill in per cent: full from a level of about 0.71. */
export function meterPercent(level: number | null): number {
  return Math.min(100, Math.round((level ?? 0) * 140));
}

export function micTooltip(
  state: Pick<SpeechState, "phase" | "status" | "key">,
  t: Translate,
): string {
  if (state.phase === "recording") return t("sp.tipStop");
  if (state.phase === "starting" || state.phase === "transcribing") return t("sp.tipBusy");
  if (state.status && !state.status.installed) return t("sp.tipSetup");
  return t("sp.tipStart") + (state.key !== "" ? t("sp.keyHint", { key: state.key }) : "");
}

export function MicButton(props: {
  store: SpeechStore;
  /** The selection lies within a linked range that has a source. */
  insideLinked: boolean;
  toggle(): void;
}) {
  const t = useTranslate();
  const phase = useStore(props.store, (s) => s.phase);
  const level = useStore(props.store, (s) => s.level);
  const secs = useStore(props.store, (s) => s.secs);
  const status = useStore(props.store, (s) => s.status);
  const key = useStore(props.store, (s) => s.key);
  const disabled =
    phase === "starting" || phase === "transcribing" || (phase === "idle" && props.insideLinked);
  const tip = micTooltip({ phase, status, key }, t);
  const className =
    "icon bar-btn act mic" +
    (phase === "recording" ? " rec" : "") +
    (phase === "transcribing" ? " busy" : "");
  return (
    <div className="bar-group" data-group="speech">
      <button
        type="button"
        className={className}
        data-act="mic"
        data-phase={phase}
        title={tip}
        aria-label={t("sp.title")}
        aria-pressed={phase === "recording"}
        disabled={disabled}
        onMouseDown={(event) => event.preventDefault()}
        onClick={props.toggle}
      >
        <Icon>
          <rect x="5.5" y="1.5" width="5" height="8" rx="2.5" strokeWidth="1.4" />
          <path d="M3 7.5a5 5 0 0 0 10 0M8 12.5V15M5.5 15h5" strokeWidth="1.4" />
        </Icon>
        {phase === "recording" && (
          <>
            <span className="mic-meter">
              <span style={{ width: `${meterPercent(level)}%` }} />
            </span>
            <span className="mic-time" data-mic="time">
              {formatElapsed(secs)}
            </span>
          </>
        )}
        {phase === "transcribing" && (
          <span className="mic-time" data-mic="busy">
            {t("sp.transcribing")}
          </span>
        )}
      </button>
    </div>
  );
}
