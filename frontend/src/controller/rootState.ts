import { UI_DEFAULT_SETTINGS } from '../logic/settings';
import type {
  CrashReport,
  LaunchProgress,
  LauncherSettings,
  McSessionResponse,
  PanelId,
  Toast,
  VisualPacksState,
} from '../types';

/** Every piece of state of the page; stages, cards and panels read and change it. */
export interface RootState {
  booting: boolean;
  activePanel: PanelId;
  systemPrefersDark: boolean;
  settings: LauncherSettings;
  session: McSessionResponse | null;
  serverStatus: Record<string, unknown> | null;
  modCatalogue: unknown[];
  modCatalogueLoading: boolean;
  authBusy: boolean;
  accessCheckBusy: boolean;
  launchStarting: boolean;
  gameRunning: boolean;
  launchProgress: LaunchProgress | null;
  nicknameInput: string;
  consoleLines: string[];
  appVersion: string;
  systemRamMb: number;
  recommendedRamMb: number;
  crashReport: CrashReport | null;
  availableUpdate: Record<string, unknown> | null;
  updateCheckedOnce: boolean;
  manualCheckBusy: boolean;
  updateInstalling: boolean;
  updateProgress: Record<string, unknown> | null;
  toast: Toast | null;
  stoppingGame: boolean;
  skinBusy: boolean;
  skinImportNick: string;
  skinImporting: boolean;
  playersDrawerOpen: boolean;
  backupMeta: Record<string, unknown> | null;
  cloudAction: null | 'save' | 'restore';
  repairBusy: boolean;
  presetBusy: boolean;
  visualPacksState: VisualPacksState;
  packBusyKey: string | null;
  localScreenshots: unknown[];
  localScreenshotsLoading: boolean;
  galleryItems: unknown[];
  galleryLoading: boolean;
  headerScrolled: Record<PanelId, boolean>;
}

export function initialRootState(systemPrefersDark: boolean): RootState {
  return {
    booting: true,
    activePanel: 'main',
    systemPrefersDark,
    settings: { ...UI_DEFAULT_SETTINGS },
    session: null,
    serverStatus: null,
    modCatalogue: [],
    modCatalogueLoading: false,
    authBusy: false,
    accessCheckBusy: false,
    launchStarting: false,
    gameRunning: false,
    launchProgress: null,
    nicknameInput: '',
    consoleLines: [],
    appVersion: '1.0.0',
    systemRamMb: 0,
    recommendedRamMb: 4096,
    crashReport: null,
    availableUpdate: null,
    updateCheckedOnce: false,
    manualCheckBusy: false,
    updateInstalling: false,
    updateProgress: null,
    toast: null,
    stoppingGame: false,
    skinBusy: false,
    skinImportNick: '',
    skinImporting: false,
    playersDrawerOpen: false,
    backupMeta: null,
    cloudAction: null,
    repairBusy: false,
    presetBusy: false,
    visualPacksState: { activeResourcePack: 'vanilla', activeShaderPack: 'off', installedFiles: [], isMacOs: false },
    packBusyKey: null,
    localScreenshots: [],
    localScreenshotsLoading: false,
    galleryItems: [],
    galleryLoading: false,
    headerScrolled: { main: false, mods: false, screenshots: false, settings: false },
  };
}
