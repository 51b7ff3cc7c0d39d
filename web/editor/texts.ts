/**
 * How the views of this folder receive their texts: the caller passes the page's translate
 * function (`useTranslate()`), so these views stay free of the language store.
 */
export type Translate = (key: string, vars?: Readonly<Record<string, string | number>>) => string;
