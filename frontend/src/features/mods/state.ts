import type { OptionalModEntry } from '../../core/records';

export interface ModsState {
  modCatalogue: OptionalModEntry[];
  modCatalogueLoading: boolean;
}

export const initialModsState = (): ModsState => ({ modCatalogue: [], modCatalogueLoading: false });

declare module '../../core/rootState' {
  interface RootState extends ModsState {}
}
