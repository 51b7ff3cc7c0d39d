export {
  translate,
  useTranslate,
  currentLang,
  fillPlaceholders,
  type Translate,
  type TranslateParams,
} from "./translate";
export { langStore, resolveLang, isLang, type LangSetting, type LangState } from "./langStore";
export { LANGS, TABLES, type Lang } from "./tables";
