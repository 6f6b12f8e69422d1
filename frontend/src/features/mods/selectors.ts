import type { RootState } from '../../core/rootState';
import { modsPill, modsSummary } from './logic';

/** What the dashboard's mods card shows. */
export const selectModsSummary = (s: RootState) => modsSummary(s.modCatalogue, s.settings.enabledOptionalMods);
export const selectModsPill = (s: RootState) => modsPill(s.modCatalogue, s.settings.enabledOptionalMods);

/** No catalogue yet: opening the panel loads it. */
export const selectModCatalogueEmpty = (s: RootState) => s.modCatalogue.length === 0;
