/**
 * The single-line question. `promptText` asks the one mounted `PromptDialog`; without a
 * mounted dialog (the main view still loading) it answers nothing at once.
 */
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslate } from "../i18n/translate";

type Asker = (label: string, initial: string) => Promise<string | null>;
let asker: Asker | null = null;
let questions = 0;

/** The trimmed answer, or null when cancelled or answered with blank text. */
export function promptText(label: string, initial = ""): Promise<string | null> {
  return asker ? asker(label, initial) : Promise.resolve(null);
}

interface Question {
  id: number;
  label: string;
  initial: string;
  answer(value: string | null): void;
}

export function PromptDialog() {
  const t = useTranslate();
  const [question, setQuestion] = useState<Question | null>(null);
  const current = useRef<Question | null>(null);

  useEffect(() => {
    const own: Asker = (label, initial) =>
      new Promise((resolve) => {
        // A second question while one is shown: the first one is answered with nothing.
        current.current?.answer(null);
        const q: Question = {
          id: ++questions,
          label,
          initial,
          answer(value) {
            if (current.current !== q) return;
            current.current = null;
            setQuestion(null);
            resolve(value);
          },
        };
        current.current = q;
        setQuestion(q);
      });
    asker = own;
    return () => {
      if (asker === own) asker = null;
      current.current?.answer(null);
    };
  }, []);

  if (!question) return null;
  return <QuestionForm key={question.id} question={question} t={t} />;
}

function QuestionForm({ question, t }: { question: Question; t: ReturnType<typeof useTranslate> }) {
  const input = useRef<HTMLInputElement>(null);
  const form = useRef<HTMLFormElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const value = (input.current?.value ?? "").trim();
    question.answer(value === "" ? null : value);
  };
  return (
    <div
      className="overlay"
      data-dialog="prompt"
      onMouseDown={(event) => {
        if (!form.current?.contains(event.target as Node)) question.answer(null);
      }}
    >
      <form
        ref={form}
        className="dialog"
        onSubmit={submit}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            question.answer(null);
          }
        }}
      >
        <label htmlFor="prompt-text-input">{question.label}</label>
        <input id="prompt-text-input" ref={input} type="text" defaultValue={question.initial} />
        <div className="dialog-actions">
          <button type="button" onClick={() => question.answer(null)}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="primary">
            {t("common.ok")}
          </button>
        </div>
      </form>
    </div>
  );
}
