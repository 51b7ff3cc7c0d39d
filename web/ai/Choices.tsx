/** A segmented group of radio buttons, one per value. */
export function Choices<T extends string>(props: {
  values: readonly T[];
  value: T;
  label(value: T): string;
  onPick(value: T): void;
  className: string;
  /** Attributes of the group: its data marker and its accessible label. */
  group: Record<string, string>;
}) {
  return (
    <div className={props.className} role="radiogroup" {...props.group}>
      {props.values.map((id) => (
        <button
          key={id}
          type="button"
          role="radio"
          aria-checked={id === props.value}
          className={id === props.value ? "on" : undefined}
          data-value={id}
          onClick={() => props.onPick(id)}
        >
          {props.label(id)}
        </button>
      ))}
    </div>
  );
}
