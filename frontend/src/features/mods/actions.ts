import type { FeatureContext } from '../../core/context';
import { loadList } from '../../core/loadList';
import type { LauncherSettings, OptionalModEntry } from '../../core/records';
import type { RootState } from '../../core/rootState';
import { conflictToast, MODS_TEXT, modsPill, modsSummary, toggleMod } from './logic';

export interface ModsNeeds {
  /** Merges a change into the settings, shows it and saves the whole object. */
  updateSettings: (patch: Partial<LauncherSettings>) => unknown;
}

export function createModsActions(ctx: FeatureContext, needs: ModsNeeds) {
  const { get, showToast } = ctx;

  const loadOptionalMods = () => loadList(ctx, 'get_optional_mods', 'modCatalogueLoading', 'modCatalogue');

  function toggleOptionalMod(mod: OptionalModEntry, on: boolean): void {
    const s = get();
    const { enabled, removed } = toggleMod(s.modCatalogue, s.settings.enabledOptionalMods, mod, on);
    if (removed.length > 0) showToast(conflictToast(mod, removed), 'info');
    needs.updateSettings({ enabledOptionalMods: enabled });
  }

  function resetOptionalMods(): void {
    showToast(MODS_TEXT.reset, 'success');
    needs.updateSettings({ enabledOptionalMods: null });
  }

  /** What the dashboard's mods card shows. */
  const selectModsSummary = (s: RootState) => modsSummary(s.modCatalogue, s.settings.enabledOptionalMods);
  const selectModsPill = (s: RootState) => modsPill(s.modCatalogue, s.settings.enabledOptionalMods);

  return { loadOptionalMods, toggleOptionalMod, resetOptionalMods, selectModsSummary, selectModsPill };
}

export type ModsActions = ReturnType<typeof createModsActions>;

declare module '../../core/controller' {
  interface Controller {
    mods: ModsActions;
  }
}
