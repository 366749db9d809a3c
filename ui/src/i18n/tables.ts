// The built-in text tables, compiled into the page, keyed by file name.
import de from "../strings/de.json";
import en from "../strings/en.json";
import es419 from "../strings/es-419.json";
import esES from "../strings/es-es.json";
import fr from "../strings/fr.json";
import it from "../strings/it.json";
import ja from "../strings/ja.json";
import ko from "../strings/ko.json";
import pl from "../strings/pl.json";
import ptBR from "../strings/pt-br.json";
import ptPT from "../strings/pt-pt.json";
import ru from "../strings/ru.json";
import tr from "../strings/tr.json";
import zhHans from "../strings/zh-hans.json";
import zhHant from "../strings/zh-hant.json";
import type { Table } from "./lookup";

export const BUILT_IN_TABLES: Record<string, Table> = {
  en,
  fr,
  it,
  de,
  "es-es": esES,
  "es-419": es419,
  "pt-br": ptBR,
  "pt-pt": ptPT,
  pl,
  tr,
  ru,
  ja,
  ko,
  "zh-hans": zhHans,
  "zh-hant": zhHant,
};
