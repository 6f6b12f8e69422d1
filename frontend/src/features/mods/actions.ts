import type { FeatureContext } from '../../core/context';
import { loadList } from '../../core/loadList';

export function createModsActions(ctx: FeatureContext) {
  const loadOptionalMods = () => loadList(ctx, 'get_optional_mods', 'modCatalogueLoading', 'modCatalogue');
  return { loadOptionalMods };
}

export type ModsActions = ReturnType<typeof createModsActions>;

declare module '../../core/controller' {
  interface Controller extends ModsActions {}
}
