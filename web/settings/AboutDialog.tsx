/**
 * The about box: the version, the check for updates by hand with the install and its progress,
 * and the components of other authors with their licences.
 */
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import fontLicense from "@fontsource/jetbrains-mono/LICENSE?raw";
import { appVersion, bridge } from "../bridge/bridge";
import { useTranslate } from "../i18n/translate";
import { ModalDialog } from "./ModalDialog";
import {
  checkForUpdate,
  downloadPageUrl,
  installUpdate,
  updateStore,
  type UpdateCheckResult,
} from "./updates";
import { speechLicenseText } from "../speech/attribution";
import "../styles/about.css";

/** The publisher's notice and the product's short web address, from the build settings. */
export const publisherNotice = `© ${__KV_PUBLISHER__}`;
export const shortWebAddress = __KV_WEBSITE__.replace(/^https?:\/\//, "").replace(/\/$/, "");

export type InstallState =
  { phase: "downloading"; pct: number | null } | { phase: "installing" } | { phase: "failed" };

/** The install state after a progress report of the download. */
export function progressState(done: number, total: number): InstallState {
  if (total > 0 && done >= total) return { phase: "installing" };
  return { phase: "downloading", pct: total > 0 ? Math.floor((done / total) * 100) : null };
}

export function AboutDialog({ close }: { close(): void }) {
  const t = useTranslate();
  const latest = useStore(updateStore, (s) => s.latest);
  const [version, setVersion] = useState("…");
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<UpdateCheckResult | null>(null);
  const [install, setInstall] = useState<InstallState | null>(null);
  const [licenseShown, setLicenseShown] = useState(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    appVersion().then(
      (text) => alive.current && setVersion(text),
      () => alive.current && setVersion("–"),
    );
    return () => {
      alive.current = false;
    };
  }, []);

  const known = version !== "…" && version !== "–";
  const busy = install?.phase === "downloading" || install?.phase === "installing";

  const check = async () => {
    setChecking(true);
    setResult(null);
    setInstall(null);
    const found = await checkForUpdate(version);
    // The menu's dot follows a check by hand too, whether automatic checks are on or not.
    updateStore.getState().note(found);
    if (!alive.current) return;
    setResult(found);
    setChecking(false);
  };

  // A known update is looked up again at once, so that it can be installed without a click.
  const autoChecked = useRef(false);
  useEffect(() => {
    if (!known || latest === null || result !== null || checking || autoChecked.current) return;
    autoChecked.current = true;
    void check();
  });

  const startInstall = async (found: Extract<UpdateCheckResult, { kind: "installable" }>) => {
    setInstall({ phase: "downloading", pct: null });
    try {
      await installUpdate(found.update, (done, total) => {
        if (alive.current) setInstall(progressState(done, total));
      });
      if (alive.current) setInstall({ phase: "installing" });
    } catch (error) {
      console.error("update install failed", error);
      if (alive.current) setInstall({ phase: "failed" });
    }
  };

  const open = (url: string) => {
    bridge.openUrl(url).catch((error) => console.error("opening the download page failed", error));
  };

  return (
    <ModalDialog className="about" name="about" title={t("about.title")} close={close}>
      <div className="dialog-body">
        <Logo />
        <div className="about-name">Kavrin</div>
        <div className="about-version" data-about="version">
          {t("about.version", { version })}
        </div>
        <div className="about-copy">{publisherNotice}</div>
        <div className="about-copy">{shortWebAddress}</div>

        <div className="about-update" data-about="update">
          <button
            type="button"
            className="primary"
            data-about="check"
            disabled={checking || version === "…" || busy}
            onClick={() => void check()}
          >
            {checking ? t("about.checking") : t("about.check")}
          </button>
          {result?.kind === "latest" && (
            <span className="about-ok" data-about="result">
              {t("about.upToDate")}
            </span>
          )}
          {result?.kind === "error" && (
            <span className="about-err" data-about="result">
              {t("about.checkFailed")}
            </span>
          )}
          {result?.kind === "available" && (
            <>
              <span data-about="result">{t("about.available", { version: result.latest })}</span>
              <button type="button" data-about="download" onClick={() => open(result.url)}>
                {t("about.download")}
              </button>
            </>
          )}
          {result?.kind === "installable" && (
            <InstallRow
              latest={result.latest}
              install={install}
              start={() => void startInstall(result)}
              openDownloadPage={() => open(downloadPageUrl)}
            />
          )}
        </div>

        <div className="setting-section">{t("about.thirdParty")}</div>
        <div className="about-third">
          <span>JetBrains Mono · SIL Open Font License 1.1</span>
          <button
            type="button"
            aria-expanded={licenseShown}
            onClick={() => setLicenseShown(!licenseShown)}
          >
            {licenseShown ? t("about.hideLicense") : t("about.showLicense")}
          </button>
        </div>
        {licenseShown && (
          <pre className="about-license" tabIndex={0} data-about="license">
            {fontLicense}
          </pre>
        )}
        <div className="about-third">
          <span>{speechLicenseText(t)}</span>
        </div>
      </div>
    </ModalDialog>
  );
}

function InstallRow(props: {
  latest: string;
  install: InstallState | null;
  start(): void;
  openDownloadPage(): void;
}) {
  const t = useTranslate();
  const { install } = props;
  if (install === null) {
    return (
      <>
        <span data-about="result">{t("about.available", { version: props.latest })}</span>
        <button type="button" className="primary" data-about="install" onClick={props.start}>
          {t("about.install")}
        </button>
      </>
    );
  }
  if (install.phase === "installing") {
    return <span data-about="result">{t("about.installing")}</span>;
  }
  if (install.phase === "failed") {
    return (
      <>
        <span className="about-err" data-about="result">
          {t("about.installFailed")}
        </span>
        <button type="button" data-about="download" onClick={props.openDownloadPage}>
          {t("about.download")}
        </button>
      </>
    );
  }
  if (install.pct === null) return <span data-about="result">{t("about.downloading")}</span>;
  return (
    <>
      <span data-about="result">{t("about.downloadingPct", { pct: install.pct })}</span>
      <div
        className="about-progress"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={install.pct}
      >
        <div style={{ width: `${install.pct}%` }} />
      </div>
    </>
  );
}

/** Braces around three bars, on the editor's dark ground. */
function Logo() {
  return (
    <svg className="about-logo" width="72" height="72" viewBox="0 0 72 72" aria-hidden="true">
      <rect x="0.5" y="0.5" width="71" height="71" rx="16" fill="#1e2127" stroke="#363b47" />
      <g fill="none" stroke="#61afef" strokeWidth="4" strokeLinecap="round" strokeLinejoin="round">
        <path d="M25 18c-5 0-7 2-7 7v5c0 3-2 6-5 6 3 0 5 3 5 6v5c0 5 2 7 7 7" />
        <path d="M47 18c5 0 7 2 7 7v5c0 3 2 6 5 6-3 0-5 3-5 6v5c0 5-2 7-7 7" />
      </g>
      <g strokeWidth="4" strokeLinecap="round">
        <path d="M29 28h14" stroke="#61afef" />
        <path d="M29 36h10" stroke="#e5c07b" />
        <path d="M29 44h12" stroke="#98c379" />
      </g>
    </svg>
  );
}
