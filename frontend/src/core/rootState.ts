// The root view's state. The fields here are read all over the page (the
// settings, the session, the game's state); each feature adds its own slice to
// `RootState` from its `state.ts`, and the composition in app/rootState.ts
// builds the whole initial value.

import type { LauncherSettings, McSessionResponse, PanelId, Toast } from './records';

export const DEFAULT_WEB_ADDRESS = 'https://brindlemoor.example';

/** Shown only until the core's state has arrived. */
export const UI_DEFAULT_SETTINGS: LauncherSettings = {
  gameDir: '',
  ramMb: 4096,
  mcAuthUrl: DEFAULT_WEB_ADDRESS,
  theme: 'system',
  autoConnect: false,
  closeOnLaunch: true,
  discordRpc: true,
  notifyPlayerJoin: true,
  graphicsPreset: 'balanced',
  javaOverride: null,
  enabledOptionalMods: null,
};

export interface BaseState {
  booting: boolean;
  activePanel: PanelId;
  systemPrefersDark: boolean;
  settings: LauncherSettings;
  session: McSessionResponse | null;
  appVersion: string;
  systemRamMb: number;
  recommendedRamMb: number;
  toast: Toast | null;
  headerScrolled: Record<PanelId, boolean>;
  // The game's state: the play feature starts and stops the game, the others look.
  launchStarting: boolean;
  gameRunning: boolean;
  /** The game's latest output, at most 150 lines. */
  consoleLines: string[];
}

/** Every piece of state of the page; features extend it with their slices. */
export interface RootState extends BaseState {}

export function initialBaseState(systemPrefersDark: boolean): BaseState {
  return {
    booting: true,
    activePanel: 'main',
    systemPrefersDark,
    settings: { ...UI_DEFAULT_SETTINGS },
    session: null,
    appVersion: '1.0.0',
    systemRamMb: 0,
    recommendedRamMb: 4096,
    toast: null,
    headerScrolled: { main: false, mods: false, screenshots: false, settings: false },
    launchStarting: false,
    gameRunning: false,
    consoleLines: [],
  };
}
