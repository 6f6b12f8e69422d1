import type { OptionalModEntry } from '../../core/records';

/** The mods panel's subtitle: how many of the catalogue's mods are on. */
export function modsSubtitle(catalogue: readonly OptionalModEntry[], enabled: string[] | null): string {
  if (catalogue.length === 0) return 'Опциональные моды';
  const mods = catalogue.filter((x) => typeof x?.id === 'string');
  const count = enabled === null ? mods.filter((x) => x.defaultEnabled === true).length : mods.filter((x) => enabled.includes(x.id)).length;
  return `Включено ${count} из ${catalogue.length}`;
}
