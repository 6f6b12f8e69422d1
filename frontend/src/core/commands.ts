// Every command of the core with its arguments and its answer, and every event
// with its payload. Answers are what the core sends; pass-through answers of
// the launcher API are JSON objects the page reads with care.

import type {
  CloudRestoreResult,
  CrashTail,
  DiscordPresence,
  DownloadProgress,
  GameStatus,
  JsonObject,
  LaunchProgress,
  LauncherSettings,
  LauncherState,
  LocalScreenshot,
  McSessionResponse,
  OptionalModEntry,
  RepairResult,
  TrayStatus,
  UpdateCheckResult,
  VisualPackApplyResult,
  VisualPacksState,
} from './records';

type None = Record<string, never>;
type Command<A, R> = { args: A; answer: R };

export interface Commands {
  get_launcher_state: Command<None, LauncherState>;
  save_settings: Command<{ settings: LauncherSettings }, LauncherSettings>;
  show_main_window: Command<None, null>;
  update_tray_status: Command<TrayStatus, null>;
  open_game_dir: Command<None, null>;
  open_screenshots_dir: Command<None, null>;
  open_crash_reports_dir: Command<None, null>;
  open_external_url: Command<{ url: string }, null>;
  logout_brindlemoor: Command<None, null>;
  get_crash_tail: Command<None, CrashTail>;
  open_latest_log: Command<None, null>;
  get_visual_packs_state: Command<None, VisualPacksState>;
  apply_graphics_preset: Command<{ preset: string }, LauncherSettings>;
  apply_visual_pack: Command<{ kind: string; packId: string }, VisualPackApplyResult>;
  repair_client: Command<None, RepairResult>;
  check_update: Command<None, UpdateCheckResult>;
  open_player_cabinet: Command<None, null>;
  sync_discord_presence: Command<DiscordPresence, null>;
  login_brindlemoor: Command<None, McSessionResponse>;
  refresh_mc_session: Command<None, McSessionResponse>;
  set_mc_nickname: Command<{ nickname: string }, McSessionResponse>;
  /** Answers the launcher API's value; the page reads `skinUrl` and `skinModel`. */
  upload_skin: Command<{ pngBase64: string; model: string }, JsonObject>;
  delete_skin: Command<None, JsonObject>;
  /** As `upload_skin`, plus `importedFrom`. */
  import_skin_by_username: Command<{ username: string }, JsonObject>;
  /** The backup metadata: `exists`, `updatedAt`, `waypointCount`. */
  get_cloud_backup_meta: Command<None, JsonObject>;
  backup_cloud_profile: Command<None, JsonObject>;
  restore_cloud_profile: Command<None, CloudRestoreResult>;
  /** The status endpoint's value with the core's `latencyMs`. */
  get_server_status: Command<None, JsonObject>;
  list_local_screenshots: Command<None, LocalScreenshot[]>;
  /** A data URL of the picture. */
  read_local_screenshot: Command<{ filename: string }, string>;
  upload_screenshot: Command<{ imageBase64: string; caption: string; publishToGallery: boolean }, JsonObject>;
  delete_gallery_screenshot: Command<{ id: string }, JsonObject>;
  /** The gallery endpoint's value; the page reads its `items`. */
  get_gallery: Command<None, JsonObject>;
  send_native_notification: Command<{ title: string; body: string }, null>;
  get_optional_mods: Command<None, OptionalModEntry[]>;
  is_game_running: Command<None, GameStatus>;
  stop_game: Command<None, null>;
  launch_game: Command<{ session: McSessionResponse }, null>;
  install_update: Command<None, null>;
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]['args'];
export type CommandAnswer<C extends CommandName> = Commands[C]['answer'];

/** A command without arguments may be called without an argument object. */
export type Invoke = <C extends CommandName>(
  cmd: C,
  ...args: CommandArgs<C> extends None ? [args?: None] : [args: CommandArgs<C>]
) => Promise<CommandAnswer<C>>;

export interface Events {
  'launch-progress': LaunchProgress;
  /** One line of the game's output; error-stream lines begin with "[stderr] ". */
  'game-log': string;
  /** The exit status; -1 when waiting for the process failed. */
  'game-exit': number;
  'update-progress': DownloadProgress;
  'tray-launch': null;
}

export type EventName = keyof Events;
export type BridgeEvent<E extends EventName = EventName> = { event: E; payload: Events[E] };
export type Unlisten = () => void;
export type Listen = <E extends EventName>(event: E, handler: (event: BridgeEvent<E>) => void) => Promise<Unlisten>;

/** The names at run time, in the core's table order; the type check keeps them complete. */
export const COMMAND_NAMES = [
  'get_launcher_state',
  'save_settings',
  'show_main_window',
  'update_tray_status',
  'open_game_dir',
  'open_screenshots_dir',
  'open_crash_reports_dir',
  'open_external_url',
  'logout_brindlemoor',
  'get_crash_tail',
  'open_latest_log',
  'get_visual_packs_state',
  'apply_graphics_preset',
  'apply_visual_pack',
  'repair_client',
  'check_update',
  'open_player_cabinet',
  'sync_discord_presence',
  'login_brindlemoor',
  'refresh_mc_session',
  'set_mc_nickname',
  'upload_skin',
  'delete_skin',
  'import_skin_by_username',
  'get_cloud_backup_meta',
  'backup_cloud_profile',
  'restore_cloud_profile',
  'get_server_status',
  'list_local_screenshots',
  'read_local_screenshot',
  'upload_screenshot',
  'delete_gallery_screenshot',
  'get_gallery',
  'send_native_notification',
  'get_optional_mods',
  'is_game_running',
  'stop_game',
  'launch_game',
  'install_update',
] as const satisfies readonly CommandName[];

/** Subscribed after the start-up sequence, in this order. */
export const EVENT_NAMES = ['launch-progress', 'game-log', 'game-exit', 'update-progress', 'tray-launch'] as const satisfies readonly EventName[];

// Compile-time: every name of the maps appears in the lists.
type Missing<All, Listed> = Exclude<All, Listed>;
const completeCommands: Missing<CommandName, (typeof COMMAND_NAMES)[number]> extends never ? true : never = true;
const completeEvents: Missing<EventName, (typeof EVENT_NAMES)[number]> extends never ? true : never = true;
void completeCommands;
void completeEvents;
