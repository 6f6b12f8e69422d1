import type { FeatureContext } from '../../core/context';
import { loadList } from '../../core/loadList';
import type { LauncherSettings, OptionalModEntry } from '../../core/records';
import { conflictToast, MODS_TEXT, toggleMod } from './logic';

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

  return { loadOptionalMods, toggleOptionalMod, resetOptionalMods };
}

export type ModsActions = ReturnType<typeof createModsActions>;

declare module '../../core/controller' {
  interface Controller {
    mods: ModsActions;
  }
}
