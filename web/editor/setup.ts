/**
 * The editor's configuration: Markdown with fenced code highlighted in languages loaded on
 * first use, and the basic editing features in the form the prompt editor needs. The parts
 * that change while an editor runs (wrapping, line numbers, scheme, placeholder) sit in
 * compartments, so they are swapped without re-creating the editor.
 */
import {
  autocompletion,
  closeBrackets,
  closeBracketsKeymap,
  completionKeymap,
} from "@codemirror/autocomplete";
import {
  defaultKeymap,
  history,
  historyKeymap,
  indentSelection,
  indentWithTab,
  toggleBlockComment,
  toggleComment,
} from "@codemirror/commands";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import {
  bracketMatching,
  defaultHighlightStyle,
  foldKeymap,
  indentOnInput,
  indentUnit,
  syntaxHighlighting,
} from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { Compartment, EditorState, type Extension, type StateCommand } from "@codemirror/state";
import {
  EditorView,
  drawSelection,
  dropCursor,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  type KeyBinding,
  placeholder,
  rectangularSelection,
} from "@codemirror/view";
import { boundedInlineSyntax } from "./markdownLimits";
import { restingCaret } from "./restingCaret";

/**
 * Markdown (GitHub flavour with sub- and superscript and emoji marks, HTML inside highlighted
 * as HTML); a fenced block in the language its info string names, matched by name or alias
 * and loaded when first needed. The mode's list continuation, link pasting and tag
 * completion stay on. Very long lines and paragraphs are plain text (see markdownLimits).
 */
export function markdownMode(): Extension {
  return markdown({
    base: markdownLanguage,
    codeLanguages: languages,
    extensions: [boundedInlineSyntax],
  });
}

/**
 * A command whose change is marked with a user event, so that the protection of linked text
 * examines it like typing. The command's own transaction is taken apart and dispatched again.
 */
export function taggedCommand(command: StateCommand, userEvent: string): StateCommand {
  return ({ state, dispatch }) =>
    command({
      state,
      dispatch: (tr) =>
        dispatch(
          state.update({
            changes: tr.changes,
            selection: tr.selection,
            effects: tr.effects,
            scrollIntoView: tr.scrollIntoView,
            userEvent,
          }),
        ),
    });
}

// The default keys whose commands change text without saying so.
const untagged = new Map<unknown, StateCommand>([
  [toggleComment, taggedCommand(toggleComment, "input.comment")],
  [toggleBlockComment, taggedCommand(toggleBlockComment, "input.comment")],
  [indentSelection, taggedCommand(indentSelection, "input.indent")],
]);

/** The default keymap with every text-changing command marked. */
const markedDefaultKeymap: readonly KeyBinding[] = defaultKeymap.map((binding) => {
  const marked = binding.run && untagged.get(binding.run);
  return marked ? { ...binding, run: marked } : binding;
});

/** The basic features that stay the same for the editor's whole life. */
export function basicFeatures(): Extension {
  return [
    highlightSpecialChars(),
    history(),
    drawSelection(),
    restingCaret(),
    dropCursor(),
    EditorState.allowMultipleSelections.of(true),
    indentOnInput(),
    indentUnit.of("  "),
    syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
    bracketMatching(),
    closeBrackets(),
    autocompletion(),
    rectangularSelection(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    keymap.of([
      ...closeBracketsKeymap,
      ...markedDefaultKeymap,
      ...searchKeymap,
      ...historyKeymap,
      ...foldKeymap,
      ...completionKeymap,
      indentWithTab,
    ]),
  ];
}

/** What an editor can change while it runs. */
export interface LiveOptions {
  wrap: boolean;
  lineNumbers: boolean;
  scheme: Extension;
  placeholder: string;
}

/** One set of compartments per editor. */
export class LiveCompartments {
  readonly wrap = new Compartment();
  readonly gutter = new Compartment();
  readonly scheme = new Compartment();
  readonly placeholder = new Compartment();

  static wrapping(on: boolean): Extension {
    return on ? EditorView.lineWrapping : [];
  }
  static placeholderText(text: string): Extension {
    return placeholder(text);
  }
  static gutter(on: boolean): Extension {
    return on ? [lineNumbers(), highlightActiveLineGutter()] : [];
  }

  /** The compartments filled with their first values, in the editor's extension order. */
  initial(options: LiveOptions) {
    return {
      wrap: this.wrap.of(LiveCompartments.wrapping(options.wrap)),
      rest: [
        this.gutter.of(LiveCompartments.gutter(options.lineNumbers)),
        this.scheme.of(options.scheme),
        this.placeholder.of(placeholder(options.placeholder)),
      ],
    };
  }
}
