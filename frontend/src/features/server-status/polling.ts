// Keeps the server status fresh and the tray, the Discord presence and the
// join notices in step with it and with the game.
import { joinNotices } from './notices';
import { presenceArgs, presenceKey, trayArgs } from './sync';
import type { ServerStatus } from './status';

export const STATUS_POLL_MS = 15_000;
export const PRESENCE_REPEAT_MS = 30_000;

export interface SyncView {
  serverStatus: ServerStatus | null;
  gameRunning: boolean;
  session: { nickname?: unknown } | null;
  settings: { notifyPlayerJoin?: boolean; discordRpc?: boolean };
}

export interface SyncDeps {
  invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
  get: () => SyncView;
  setStatus: (status: ServerStatus | null) => void;
  subscribe: (listener: () => void) => () => void;
}

const silent = () => {};

/** One poll: the status, then the join notices against the last sample. */
export function createStatusPoller(deps: SyncDeps): () => Promise<void> {
  let knownPlayers: Set<string> | null = null;
  return async () => {
    let status: ServerStatus | null;
    try {
      const answer = await deps.invoke('get_server_status');
      // A value that is no object carries no field the page reads: no status.
      status = answer && typeof answer === 'object' ? (answer as ServerStatus) : null;
    } catch {
      deps.setStatus(null);
      return;
    }
    deps.setStatus(status);
    if (!status) return;
    // Read at the moment of the poll, not when the timer was set up.
    const view = deps.get();
    const nickname = view.session?.nickname;
    const outcome = joinNotices(status, {
      knownPlayers,
      notifyPlayerJoin: view.settings.notifyPlayerJoin,
      gameRunning: view.gameRunning,
      nickname: typeof nickname === 'string' ? nickname : null,
    });
    knownPlayers = outcome.knownPlayers;
    if (outcome.notice) deps.invoke('send_native_notification', outcome.notice).catch(silent);
  };
}

/**
 * Starts the 15 s poll and the tray and presence synchronisation; the first
 * poll is the start-up sequence's. Answers the function that stops it all.
 */
export function startStatusSync(deps: SyncDeps, poll: () => Promise<void>): () => void {
  const pollTimer = setInterval(() => void poll(), STATUS_POLL_MS);

  const syncTray = () => {
    const v = deps.get();
    deps.invoke('update_tray_status', { ...trayArgs(v.serverStatus, v.gameRunning) }).catch(silent);
  };

  let repeat: ReturnType<typeof setInterval> | null = null;
  let lastKey: string | null = null;
  const syncPresence = () => {
    const v = deps.get();
    const args = presenceArgs(v.serverStatus, v.gameRunning, v.settings.discordRpc, v.session?.nickname);
    const key = presenceKey(args);
    if (key === lastKey) return;
    lastKey = key;
    const send = () => deps.invoke('sync_discord_presence', { ...args }).catch(silent);
    send();
    if (repeat) clearInterval(repeat);
    repeat = args.active ? setInterval(send, PRESENCE_REPEAT_MS) : null;
  };

  let seen = deps.get();
  syncTray();
  syncPresence();
  const unsubscribe = deps.subscribe(() => {
    const now = deps.get();
    if (now.serverStatus !== seen.serverStatus || now.gameRunning !== seen.gameRunning) syncTray();
    seen = now;
    syncPresence();
  });

  return () => {
    clearInterval(pollTimer);
    if (repeat) clearInterval(repeat);
    unsubscribe();
  };
}
