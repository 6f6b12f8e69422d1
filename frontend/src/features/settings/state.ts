import type { VisualPacksState } from '../../core/records';

export interface SettingsState {
  repairBusy: boolean;
  presetBusy: boolean;
  visualPacksState: VisualPacksState;
  /** The kind and the pack id joined by a colon while a pack is applied. */
  packBusyKey: string | null;
}

export const initialSettingsState = (): SettingsState => ({
  repairBusy: false,
  presetBusy: false,
  visualPacksState: { activeResourcePack: 'vanilla', activeShaderPack: 'off', installedFiles: [], isMacOs: false },
  packBusyKey: null,
});

declare module '../../core/rootState' {
  interface RootState extends SettingsState {}
}
