/**
 * The settings dialog: language, theme and automatic updates, the editor's appearance, and the
 * tabs of the AI assistant, dictation, quick access and sync, whose panels are their own. Every
 * change goes straight to the store that owns the value; the dialog keeps only the chosen tab.
 */
import { useId, useState, type ComponentType } from "react";
import { useStore } from "zustand";
import {
  editorFontStacks,
  editorSettingsStore,
  MAX_SIZE,
  MIN_SIZE,
  type EditorFont,
  type LineHeight,
  type SchemeDark,
  type SchemeLight,
} from "../editor/settings";
import { langStore, type LangSetting } from "../i18n/langStore";
import { useTranslate, type Translate } from "../i18n/translate";
import { themeStore, type ThemeSetting } from "../shell/themeStore";
import {
  aiSettingsPanel,
  quickSettingsPanel,
  speechSettingsPanel,
  syncSettingsPanel,
} from "../shell/featureSlots";
import { pageStorage } from "../store/pageStorage";
import { ModalDialog } from "./ModalDialog";
import { SettingRow } from "./SettingRow";
import { updateHost, updateStore } from "./updates";
import "../styles/settings.css";

export const SETTINGS_TAB_KEY = "kv.settingsTab";

export const SETTINGS_TABS = [
  { id: "general", label: "settings.sectionGeneral" },
  { id: "editor", label: "settings.sectionEditor" },
  { id: "ai", label: "settings.tabAi" },
  { id: "speech", label: "settings.tabSpeech" },
  { id: "quick", label: "settings.sectionQuick" },
  { id: "sync", label: "sync.section" },
] as const;

export type SettingsTab = (typeof SETTINGS_TABS)[number]["id"];

/** The tab shown last; anything missing, unreadable or unknown means "general". */
export function readSettingsTab(storage = pageStorage()): SettingsTab {
  try {
    const stored = storage?.getItem(SETTINGS_TAB_KEY);
    return SETTINGS_TABS.find((tab) => tab.id === stored)?.id ?? "general";
  } catch {
    return "general";
  }
}

// The other areas' panels, each reading and saving its own settings.
const panels: Record<"ai" | "speech" | "quick" | "sync", ComponentType> = {
  ai: aiSettingsPanel,
  speech: speechSettingsPanel,
  quick: quickSettingsPanel,
  sync: syncSettingsPanel,
};

export function SettingsDialog({ close }: { close(): void }) {
  const t = useTranslate();
  const [tab, setTab] = useState<SettingsTab>(() => readSettingsTab());

  const pick = (id: SettingsTab) => {
    setTab(id);
    try {
      pageStorage()?.setItem(SETTINGS_TAB_KEY, id);
    } catch {
      // The dialog opens on this tab again only during this run.
    }
  };

  const Panel = tab === "general" || tab === "editor" ? null : panels[tab];
  return (
    <ModalDialog className="settings" name="settings" title={t("settings.title")} close={close}>
      <div className="team-tabs settings-tabs" role="tablist">
        {SETTINGS_TABS.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={entry.id === tab}
            className={entry.id === tab ? "on" : undefined}
            data-settings-tab={entry.id}
            onClick={() => pick(entry.id)}
          >
            {t(entry.label)}
          </button>
        ))}
      </div>
      <div className="dialog-body" role="tabpanel" data-settings-panel={tab}>
        {tab === "general" && <GeneralTab t={t} />}
        {tab === "editor" && <EditorTab t={t} />}
        {Panel && <Panel />}
      </div>
    </ModalDialog>
  );
}

const LANGUAGE_NAMES = [
  ["de", "Deutsch"],
  ["en", "English"],
  ["fr", "Français"],
  ["es", "Español"],
  ["it", "Italiano"],
] as const;

function GeneralTab({ t }: { t: Translate }) {
  const language = useStore(langStore, (s) => s.setting);
  const theme = useStore(themeStore, (s) => s.setting);
  const auto = useStore(updateStore, (s) => s.auto);
  const autoNameId = useId();
  return (
    <>
      <SettingRow<LangSetting>
        id="language"
        stack
        name={t("settings.language")}
        hint={t("settings.languageHint")}
        value={language}
        options={[
          { value: "auto", label: t("settings.autoShort") },
          ...LANGUAGE_NAMES.map(([value, label]) => ({ value, label })),
        ]}
        onPick={(value) => langStore.getState().setSetting(value)}
      />
      <SettingRow<ThemeSetting>
        id="theme"
        name={t("settings.theme")}
        hint={t("settings.themeHint")}
        value={theme}
        options={[
          { value: "auto", label: t("settings.autoShort") },
          { value: "light", label: t("settings.themeLight") },
          { value: "dark", label: t("settings.themeDark") },
        ]}
        onPick={(value) => themeStore.getState().setSetting(value)}
      />
      <div className="setting-row stack" data-setting="autoUpdate">
        <div className="setting-text">
          <div className="setting-name" id={autoNameId}>
            {t("settings.autoUpdate")}
          </div>
          <div className="setting-hint">{t("settings.autoUpdateHint", { host: updateHost })}</div>
        </div>
        <label className="check">
          <input
            type="checkbox"
            checked={auto}
            aria-describedby={autoNameId}
            onChange={(event) => updateStore.getState().setAuto(event.target.checked)}
          />
          {t("settings.autoUpdateOn")}
        </label>
      </div>
    </>
  );
}

const FONT_LABELS: Record<EditorFont, string> = {
  system: "settings.fontSystem",
  sans: "settings.fontSans",
  serif: "settings.fontSerif",
  jetbrains: "settings.fontJetbrains",
};

function EditorTab({ t }: { t: Translate }) {
  const settings = useStore(editorSettingsStore);
  const { set, zoom, zoomReset } = settings;
  const sizeNameId = useId();
  return (
    <>
      <SettingRow<EditorFont>
        id="font"
        stack
        name={t("settings.font")}
        value={settings.font}
        options={(Object.keys(FONT_LABELS) as EditorFont[]).map((font) => ({
          value: font,
          label: t(FONT_LABELS[font]),
          style: { fontFamily: editorFontStacks[font] },
        }))}
        onPick={(font) => set({ font })}
      />
      <div className="setting-row">
        <div className="setting-text">
          <div className="setting-name" id={sizeNameId}>
            {t("settings.size")}
          </div>
          <div className="setting-hint">{t("settings.sizeHint")}</div>
        </div>
        <div className="stepper" data-setting="size" role="group" aria-labelledby={sizeNameId}>
          <button
            type="button"
            aria-label={t("settings.sizeSmaller")}
            title={t("settings.sizeSmaller")}
            disabled={settings.size <= MIN_SIZE}
            onClick={() => zoom(-1)}
          >
            −
          </button>
          <span className="stepper-value" aria-live="polite">
            {settings.size} px
          </span>
          <button
            type="button"
            aria-label={t("settings.sizeLarger")}
            title={t("settings.sizeLarger")}
            disabled={settings.size >= MAX_SIZE}
            onClick={() => zoom(1)}
          >
            +
          </button>
          <button type="button" onClick={zoomReset}>
            {t("settings.sizeReset")}
          </button>
        </div>
      </div>
      <SettingRow<LineHeight>
        id="lineHeight"
        name={t("settings.lineHeight")}
        value={settings.lineHeight}
        options={[
          { value: "compact", label: t("settings.lhCompact") },
          { value: "normal", label: t("settings.lhNormal") },
          { value: "relaxed", label: t("settings.lhRelaxed") },
        ]}
        onPick={(lineHeight) => set({ lineHeight })}
      />
      <div className="setting-row">
        <div className="setting-checks" data-setting="display">
          <label className="check">
            <input
              type="checkbox"
              checked={settings.wrap}
              onChange={(event) => set({ wrap: event.target.checked })}
            />
            {t("settings.wrap")}
          </label>
          <label className="check">
            <input
              type="checkbox"
              checked={settings.lineNumbers}
              onChange={(event) => set({ lineNumbers: event.target.checked })}
            />
            {t("settings.lineNumbers")}
          </label>
        </div>
      </div>
      <SettingRow<SchemeDark>
        id="schemeDark"
        stack
        name={t("settings.schemeDark")}
        value={settings.schemeDark}
        options={[
          { value: "oneDark", label: t("settings.sOneDark") },
          { value: "dracula", label: t("settings.sDracula") },
          { value: "nord", label: t("settings.sNord") },
          { value: "githubDark", label: t("settings.sGithubDark") },
        ]}
        onPick={(schemeDark) => set({ schemeDark })}
      />
      <SettingRow<SchemeLight>
        id="schemeLight"
        stack
        name={t("settings.schemeLight")}
        value={settings.schemeLight}
        options={[
          { value: "light", label: t("settings.sDefault") },
          { value: "githubLight", label: t("settings.sGithubLight") },
          { value: "solarizedLight", label: t("settings.sSolarizedLight") },
        ]}
        onPick={(schemeLight) => set({ schemeLight })}
      />
    </>
  );
}
