/** One choice among a few values: the title with its hint, and a segmented group of buttons. */
import { useId, type CSSProperties } from "react";

export interface SettingOption<T extends string> {
  value: T;
  label: string;
  style?: CSSProperties;
}

export interface SettingRowProps<T extends string> {
  id: string;
  name: string;
  hint?: string;
  value: T;
  options: readonly SettingOption<T>[];
  onPick(value: T): void;
  /** The choices go under the text instead of beside it. */
  stack?: boolean;
}

export function SettingRow<T extends string>(props: SettingRowProps<T>) {
  const nameId = useId();
  return (
    <div className={props.stack ? "setting-row stack" : "setting-row"}>
      <div className="setting-text">
        <div className="setting-name" id={nameId}>
          {props.name}
        </div>
        {props.hint && <div className="setting-hint">{props.hint}</div>}
      </div>
      <div
        className="seg setting-seg"
        role="radiogroup"
        aria-labelledby={nameId}
        data-setting={props.id}
      >
        {props.options.map((option) => {
          const on = option.value === props.value;
          return (
            <button
              key={option.value}
              type="button"
              role="radio"
              aria-checked={on}
              className={on ? "on" : undefined}
              style={option.style}
              data-value={option.value}
              onClick={() => props.onPick(option.value)}
            >
              {option.label}
            </button>
          );
        })}
      </div>
    </div>
  );
}
