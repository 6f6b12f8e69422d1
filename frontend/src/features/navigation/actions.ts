import type { FeatureContext } from '../../core/context';
import type { RootState } from '../../core/rootState';
import { mapTarget } from '../../shared/mapTarget';

export interface NavigationNeeds {
  /** The mods feature's reading: no catalogue yet. */
  modCatalogueEmpty: (s: RootState) => boolean;
  loadOptionalMods: () => Promise<void>;
  loadLocalScreenshots: () => Promise<void>;
  /** Absent until the gallery has its loader. */
  loadGallery?: () => Promise<void>;
}

export function createNavigationActions(ctx: FeatureContext, needs: NavigationNeeds) {
  const { get, set, invoke, loud } = ctx;

  function openModsPanel(): void {
    if (needs.modCatalogueEmpty(get())) void needs.loadOptionalMods();
    set({ activePanel: 'mods' });
  }

  function openScreenshotsPanel(): void {
    void needs.loadLocalScreenshots();
    void needs.loadGallery?.();
    set({ activePanel: 'screenshots' });
  }

  function openPlayerCabinet(): void {
    invoke('open_player_cabinet').catch(loud);
  }

  function openWorldMap(): void {
    invoke('open_external_url', { url: mapTarget(get().session?.mapUrl) }).catch(loud);
  }

  return { openModsPanel, openScreenshotsPanel, openPlayerCabinet, openWorldMap };
}

export type NavigationActions = ReturnType<typeof createNavigationActions>;

declare module '../../core/controller' {
  interface Controller {
    navigation: NavigationActions;
  }
}
