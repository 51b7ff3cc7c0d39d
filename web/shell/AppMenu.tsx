/** The main menu behind the three-line button at the right of the tab strip. */
import { useEffect, useRef, useState } from "react";
import { useTranslate, type Translate } from "../i18n/translate";
import { useStore } from "zustand";
import { langStore } from "../i18n/langStore";
import { Icon } from "../styles/Icon";

/** Whether the page runs on an Apple platform (⌘ instead of Ctrl). */
export function isApple(platform: string = globalThis.navigator?.platform ?? ""): boolean {
  return /Mac|iPhone|iPad/.test(platform);
}

export function shortcutHint(letter: string, shift: boolean, lang: string, apple = isApple()) {
  const prefix = apple ? "⌘" : lang === "de" ? "Strg+" : "Ctrl+";
  return prefix + (shift ? (apple ? "⇧" : "Shift+") : "") + letter;
}

export interface MenuActions {
  addTab(): void;
  reopenClosedTab(): void;
  openFiles(): void;
  exportPromptFile(): void;
  copyResult(): void;
  exportResult(): void;
  toggleSidebar(): void;
  togglePanel(): void;
  openSettings(): void;
  openTeam(): void;
  openAbout(): void;
}

interface Item {
  id: string;
  label: string;
  hint?: [string, boolean];
  run(): void;
}

function sections(t: Translate, a: MenuActions, update: string | null) {
  const account: Item[] = [{ id: "team", label: t("menu.team"), run: a.openTeam }];
  if (update)
    account.push({
      id: "update",
      label: t("menu.updateAvailable", { version: update }),
      run: a.openAbout,
    });
  account.push({ id: "about", label: t("menu.about"), run: a.openAbout });
  return [
    {
      title: t("menu.file"),
      items: [
        { id: "new", label: t("menu.newTab"), hint: ["T", false], run: a.addTab },
        { id: "reopen", label: t("menu.reopen"), hint: ["T", true], run: a.reopenClosedTab },
        { id: "open", label: t("menu.import"), hint: ["O", false], run: a.openFiles },
        { id: "saveas", label: t("menu.exportPrompt"), hint: ["S", true], run: a.exportPromptFile },
      ] as Item[],
    },
    {
      title: t("menu.prompt"),
      items: [
        { id: "copy", label: t("menu.copyResult"), hint: ["C", true], run: a.copyResult },
        { id: "export", label: t("menu.exportResult"), run: a.exportResult },
      ] as Item[],
    },
    {
      title: t("menu.view"),
      items: [
        { id: "side", label: t("menu.toggleSide"), hint: ["B", false], run: a.toggleSidebar },
        { id: "panel", label: t("menu.togglePanel"), hint: ["B", true], run: a.togglePanel },
        { id: "settings", label: t("menu.settings"), run: a.openSettings },
      ] as Item[],
    },
    { title: t("menu.account"), items: account },
  ];
}

export function AppMenu({ actions, update }: { actions: MenuActions; update: string | null }) {
  const t = useTranslate();
  const lang = useStore(langStore, (s) => s.lang);
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const title = update ? t("menu.titleUpdate", { version: update }) : t("menu.title");
  return (
    <div className="app-menu" ref={box}>
      <button
        type="button"
        className={update ? "icon app-menu-btn has-update" : "icon app-menu-btn"}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={t("menu.title")}
        title={title}
        onClick={() => setOpen(!open)}
      >
        <Icon>
          <path d="M2 4h12M2 8h12M2 12h12" strokeWidth="1.6" />
        </Icon>
        {update && <span className="menu-dot" data-menu="dot" />}
      </button>
      {open && (
        <div className="menu right main-menu" role="menu">
          {sections(t, actions, update).map((section, index) => (
            <div
              key={section.title}
              className="menu-section"
              role="group"
              aria-label={section.title}
            >
              {index > 0 && <hr className="sep" />}
              <div className="menu-title">{section.title}</div>
              {section.items.map((item) => (
                <button
                  key={item.id}
                  type="button"
                  role="menuitem"
                  data-id={item.id}
                  onClick={() => {
                    setOpen(false);
                    item.run();
                  }}
                >
                  <span>{item.label}</span>
                  {item.hint && <kbd>{shortcutHint(item.hint[0], item.hint[1], lang)}</kbd>}
                </button>
              ))}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
