// Records exchanged with the core, as the page reads and writes them.

export type ThemeChoice = 'system' | 'light' | 'dark';
export type AppliedTheme = 'light' | 'dark';
export type PanelId = 'main' | 'mods' | 'screenshots' | 'settings';
export type ToastVariant = 'info' | 'success' | 'error';

/** A JSON object passed on from the launcher API; the page reads only some members. */
export type JsonObject = Record<string, unknown>;

export interface LauncherSettings {
  gameDir: string;
  ramMb: number;
  mcAuthUrl: string;
  theme: string;
  autoConnect: boolean;
  closeOnLaunch: boolean;
  discordRpc: boolean;
  notifyPlayerJoin: boolean;
  graphicsPreset: string;
  javaOverride: string | null;
  enabledOptionalMods: string[] | null;
}

export interface LauncherState {
  settings: LauncherSettings;
  hasTokens: boolean;
  appVersion: string;
  systemRamMb: number;
  recommendedRamMb: number;
}

/** The game session record; fields the page does not read travel along unchanged. */
export interface McSessionResponse {
  allowed: boolean;
  userId?: number | null;
  needsNickname?: boolean | null;
  nickname?: string | null;
  [key: string]: unknown;
}

export interface LaunchProgress {
  phase: string;
  percent: number;
}

export type CrashActionKind = 'increase_ram' | 'disable_shaders' | 'repair_client';

export interface CrashTail {
  source?: string | null;
  title?: string | null;
  hint?: string | null;
  culprit?: string | null;
  actionKind?: CrashActionKind | null;
  tail?: string | null;
}

export interface CrashReport {
  code: number;
  source: string;
  title: string;
  hint: string | null;
  culprit: string | null;
  actionKind: CrashActionKind | null;
  tail: string;
}

export interface VisualPacksState {
  activeResourcePack: string;
  activeShaderPack: string;
  installedFiles: string[];
  isMacOs: boolean;
}

export interface VisualPackApplyResult {
  packs?: VisualPacksState | null;
  settings?: LauncherSettings | null;
}

export interface RepairResult {
  checked?: number;
  repaired?: number;
  removed?: number;
}

export interface Toast {
  /** The creation time in milliseconds. */
  id: number;
  message: string;
  variant: ToastVariant;
}

export interface GameStatus {
  running: boolean;
  pid: number | null;
}

export interface OptionalModEntry {
  id: string;
  name: string;
  version: string;
  category: string;
  description: string;
  defaultEnabled: boolean;
  conflictsWith: string[];
  files: string[];
}

export interface LocalScreenshot {
  filename: string;
  sizeBytes: number;
  modifiedAtMs: number;
}

export interface CloudRestoreResult {
  restoredFiles: number;
  updatedAt: unknown;
  waypointCount: number;
}

export interface UpdateCheckResult {
  available: boolean;
  currentVersion: string;
  version: string | null;
  notes: string | null;
  pubDate: string | null;
}

export interface DownloadProgress {
  downloaded: number;
  total: number | null;
  percent: number;
}

export interface TrayStatus {
  online: number | null;
  maxPlayers: number | null;
  latencyMs: number | null;
  serverOnline: boolean;
  gameRunning: boolean;
}

export interface DiscordPresence {
  active: boolean;
  nickname: string | null;
  playersOnline: number | null;
  playersMax: number | null;
}
