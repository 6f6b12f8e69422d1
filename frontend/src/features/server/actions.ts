import { isObject, type FeatureContext } from '../../core/context';
import type { Timer } from '../../core/deps';
import type { JsonObject } from '../../core/records';
import { mapTarget } from '../../shared/mapTarget';
import { leaderboardToast, type Entry } from './logic';
import { joinNotices } from './notices';
import { presenceArgs, presenceKey, trayArgs } from './sync';

export const PRESENCE_REPEAT_MS = 30_000;

export interface ServerHooks {
  /** Called with each status answer (null after a failed poll). */
  onServerStatus?: (status: JsonObject | null) => void;
}

const silent = () => {};

export function createServerActions(ctx: FeatureContext, hooks: ServerHooks = {}) {
  // The lower-cased names of the last online sample; none until the first.
  let knownPlayers: Set<string> | null = null;

  function announceJoins(status: JsonObject): void {
    // The setting, the nickname and the game state of this moment.
    const { settings, session, gameRunning } = ctx.get();
    const outcome = joinNotices(status, {
      knownPlayers,
      notifyPlayerJoin: settings.notifyPlayerJoin,
      gameRunning,
      nickname: typeof session?.nickname === 'string' ? session.nickname : null,
    });
    knownPlayers = outcome.knownPlayers;
    if (outcome.notice) ctx.invoke('send_native_notification', outcome.notice).catch(silent);
  }

  async function pollServerStatus(): Promise<void> {
    let status: JsonObject | null = null;
    try {
      const answer = await ctx.invoke('get_server_status');
      status = isObject(answer) ? answer : null;
    } catch {
      status = null;
    }
    ctx.set({ serverStatus: status });
    if (status) announceJoins(status);
    hooks.onServerStatus?.(status);
  }

  /**
   * Keeps the tray told of every status and game-state change, and the Discord
   * presence of every change of its values, repeated every 30 s while active.
   * Answers the function that stops it.
   */
  function watchStatusSync(): () => void {
    const { deps } = ctx;
    const syncTray = () => {
      const { serverStatus, gameRunning } = ctx.get();
      ctx.invoke('update_tray_status', trayArgs(serverStatus, gameRunning)).catch(silent);
    };
    let repeat: Timer | null = null;
    let lastKey: string | null = null;
    const syncPresence = () => {
      const { serverStatus, gameRunning, settings, session } = ctx.get();
      const args = presenceArgs(serverStatus, gameRunning, settings.discordRpc, session?.nickname);
      const key = presenceKey(args);
      if (key === lastKey) return;
      lastKey = key;
      const send = () => void ctx.invoke('sync_discord_presence', args).catch(silent);
      send();
      if (repeat !== null) deps.clearInterval(repeat);
      repeat = args.active ? deps.setInterval(send, PRESENCE_REPEAT_MS) : null;
    };

    let seen = ctx.get();
    syncTray();
    syncPresence();
    const unsubscribe = ctx.store.subscribe(() => {
      const now = ctx.get();
      // A poll replaces the status even with equal content: the tray is told again.
      if (now.serverStatus !== seen.serverStatus || now.gameRunning !== seen.gameRunning) syncTray();
      seen = now;
      syncPresence();
    });
    return () => {
      unsubscribe();
      if (repeat !== null) deps.clearInterval(repeat);
    };
  }

  function togglePlayersDrawer(): void {
    ctx.set({ playersDrawerOpen: !ctx.get().playersDrawerOpen });
  }

  function showLeaderboardEntry(entry: Entry): void {
    ctx.showToast(leaderboardToast(entry), 'info');
  }

  /** Copies "/warp {name}"; the toast does not wait for the clipboard, and a failed write says nothing. */
  function copyWarpCommand(name: string): void {
    const command = `/warp ${name}`;
    ctx.deps.clipboardWrite?.(command).catch(silent);
    ctx.showToast(`Скопировано: ${command}`, 'success');
  }

  function openWarpMap(mapUrl: unknown): void {
    ctx.invoke('open_external_url', { url: mapTarget(mapUrl) }).catch(silent);
  }

  return { pollServerStatus, watchStatusSync, togglePlayersDrawer, showLeaderboardEntry, copyWarpCommand, openWarpMap };
}

export type ServerActions = ReturnType<typeof createServerActions>;

declare module '../../core/controller' {
  interface Controller {
    server: ServerActions;
  }
}
