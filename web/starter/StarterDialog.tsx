/**
 * The first start's question: one of three starter packs in the interface language, or an
 * empty start. It cannot be dismissed; it goes once the store's `starter` flag is false.
 */
import { useId } from "react";
import { useTranslate } from "../i18n/translate";
import { docStore, registerStarterPacks } from "../store";
import { starterContent } from "./starter";
import "../styles/starter.css";

registerStarterPacks(starterContent);

const CARDS = [
  { id: "dev", name: "starter.dev", hint: "starter.devHint" },
  { id: "marketing", name: "starter.marketing", hint: "starter.marketingHint" },
  { id: "support", name: "starter.support", hint: "starter.supportHint" },
  { id: "empty", name: "starter.empty", hint: "starter.emptyHint" },
] as const;

export function StarterDialog() {
  const t = useTranslate();
  const titleId = useId();
  return (
    <div className="overlay">
      <div
        className="dialog starter"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-starter="dialog"
      >
        <h3 id={titleId}>{t("starter.title")}</h3>
        <p className="muted">{t("starter.intro")}</p>
        <div className="starter-grid">
          {CARDS.map((card) => (
            <button
              key={card.id}
              type="button"
              className={card.id === "empty" ? "starter-card plain" : "starter-card"}
              data-starter={card.id}
              onClick={() => {
                void docStore.getState().applyStarter(card.id === "empty" ? null : card.id);
              }}
            >
              <strong>{t(card.name)}</strong>
              <span className="muted">{t(card.hint)}</span>
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
