import type { OptionalModEntry } from '../../core/records';

export const MODS_TEXT = {
  noCategory: 'Дополнительные',
  summaryEmptyCatalogue: 'Настройка клиентских модов',
  summaryNoneEnabled: 'Все опциональные моды отключены',
  reset: 'Восстановлен рекомендуемый набор опциональных модов.',
} as const;

export interface ModGroup {
  category: string;
  mods: OptionalModEntry[];
}

/** Catalogue entries the panel can key on (an answer may carry odd rows). */
function modsOf(catalogue: readonly OptionalModEntry[]): OptionalModEntry[] {
  return catalogue.filter((m) => typeof m?.id === 'string');
}

/**
 * The enabled ids: the stored list in its order (ids the catalogue lacks
 * included), or the catalogue's default-enabled mods when nothing is stored.
 */
export function enabledModIds(catalogue: readonly OptionalModEntry[], enabled: readonly string[] | null): string[] {
  const ids = enabled === null ? modsOf(catalogue).filter((m) => m.defaultEnabled === true).map((m) => m.id) : enabled;
  return [...new Set(ids)];
}

/** Mods by category, groups in the order of their first mod. */
export function modGroups(catalogue: readonly OptionalModEntry[]): ModGroup[] {
  const groups = new Map<string, OptionalModEntry[]>();
  for (const mod of modsOf(catalogue)) {
    const category = typeof mod.category === 'string' && mod.category !== '' ? mod.category : MODS_TEXT.noCategory;
    const group = groups.get(category);
    if (group) group.push(mod);
    else groups.set(category, [mod]);
  }
  return [...groups].map(([category, mods]) => ({ category, mods }));
}

/** id -> name; for an id listed twice the later mod's name. */
export function modNames(catalogue: readonly OptionalModEntry[]): Map<string, string> {
  return new Map(modsOf(catalogue).map((m) => [m.id, typeof m.name === 'string' ? m.name : m.id]));
}

const nameOf = (names: Map<string, string>, id: string) => names.get(id) ?? id;

/** The names shown after "Взаимоисключим с:", empty ones dropped. */
export function conflictNames(mod: OptionalModEntry, names: Map<string, string>): string[] {
  const ids = Array.isArray(mod.conflictsWith) ? mod.conflictsWith : [];
  return ids.map((id) => nameOf(names, id)).filter((name) => name !== '');
}

/** The mods card's subtitle: the enabled catalogue mods by name. */
export function modsSummary(catalogue: readonly OptionalModEntry[], enabled: readonly string[] | null): string {
  if (catalogue.length === 0) return MODS_TEXT.summaryEmptyCatalogue;
  const on = new Set(enabledModIds(catalogue, enabled));
  const shown = modsOf(catalogue)
    .filter((m) => on.has(m.id))
    .map((m) => m.name);
  if (shown.length === 0) return MODS_TEXT.summaryNoneEnabled;
  if (shown.length <= 3) return shown.join(', ');
  return `${shown.slice(0, 3).join(', ')} и ещё ${shown.length - 3}`;
}

/** The mods panel's subtitle: every enabled id counts, also those the catalogue lacks. */
export function modsSubtitle(catalogue: readonly OptionalModEntry[], enabled: readonly string[] | null): string {
  if (catalogue.length === 0) return 'Опциональные моды';
  return `Включено ${enabledModIds(catalogue, enabled).length} из ${catalogue.length}`;
}

/** The mods card's pill, "enabled/total", when there is a catalogue. */
export function modsPill(catalogue: readonly OptionalModEntry[], enabled: readonly string[] | null): string | null {
  if (catalogue.length === 0) return null;
  return `${enabledModIds(catalogue, enabled).length}/${catalogue.length}`;
}

export interface ModToggle {
  enabled: string[];
  /** Names of the mods switched off to make room, for the toast. */
  removed: string[];
}

/**
 * The list after switching `mod` on or off. Switching on drops the enabled
 * mods it names in its `conflictsWith`, and also those that name it in
 * theirs, so the stored list never holds a conflicting pair.
 */
export function toggleMod(
  catalogue: readonly OptionalModEntry[],
  enabled: readonly string[] | null,
  mod: OptionalModEntry,
  on: boolean,
): ModToggle {
  const list = enabledModIds(catalogue, enabled);
  if (!on) return { enabled: list.filter((id) => id !== mod.id), removed: [] };
  const names = modNames(catalogue);
  const namedByIt = Array.isArray(mod.conflictsWith) ? mod.conflictsWith : [];
  const namingIt = new Set(
    modsOf(catalogue)
      .filter((m) => m.id !== mod.id && Array.isArray(m.conflictsWith) && m.conflictsWith.includes(mod.id))
      .map((m) => m.id),
  );
  const dropped = [...namedByIt.filter((id) => id !== mod.id && list.includes(id)), ...list.filter((id) => namingIt.has(id))];
  const drop = new Set(dropped);
  const next = list.filter((id) => !drop.has(id));
  if (!next.includes(mod.id)) next.push(mod.id);
  return { enabled: next, removed: [...drop].map((id) => nameOf(names, id)) };
}

export function conflictToast(mod: OptionalModEntry, removed: readonly string[]): string {
  return `Включён ${mod.name}. Отключён несовместимый мод: ${removed.join(', ')}.`;
}
