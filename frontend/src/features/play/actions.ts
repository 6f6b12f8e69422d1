import type { FeatureContext } from '../../core/context';
import { appendConsole, exitNote, launchProgress } from './logic';

export const SESSION_PHASE = 'Обновление сессии...';

export interface PlayHooks {
  /** Runs as a launch starts (the previous crash card goes). */
  onLaunchStart: () => void;
}

export function createPlayActions(ctx: FeatureContext, hooks: PlayHooks) {
  const { get, set, invoke, exclusive } = ctx;
  // The player pressed Close: the next exit is not a crash.
  let stopRequested = false;

  async function pollGameRunning(): Promise<void> {
    try {
      const status = await invoke('is_game_running');
      set({ gameRunning: status?.running === true });
    } catch {
      // silent: the state stays
    }
  }

  function playGame(): Promise<void> {
    const s = get();
    if (!s.session || s.gameRunning) return Promise.resolve();
    return exclusive('launchStarting', async () => {
      stopRequested = false;
      hooks.onLaunchStart();
      set({ consoleLines: [], launchProgress: { phase: SESSION_PHASE, percent: 2 } });
      try {
        const session = await invoke('refresh_mc_session');
        set({ session });
        await invoke('launch_game', { session });
        set({ gameRunning: true });
      } catch (error) {
        set({ launchProgress: null });
        throw error;
      }
    });
  }

  function closeGame(): Promise<void> {
    return exclusive('stoppingGame', async () => {
      stopRequested = true;
      await invoke('stop_game');
      set({ gameRunning: false, launchProgress: null });
    });
  }

  /** Takes the game's exit; true when it calls for a crash card. */
  function gameExited(code: number): boolean {
    const stopped = stopRequested;
    stopRequested = false;
    set((s) => ({
      gameRunning: false,
      launchStarting: false,
      launchProgress: null,
      consoleLines: appendConsole(s.consoleLines, exitNote(code)),
    }));
    return code !== 0 && !stopped;
  }

  function takeLaunchProgress(payload: unknown): void {
    const progress = launchProgress(payload);
    if (progress) set({ launchProgress: progress });
  }

  function takeGameLog(payload: unknown): void {
    set((s) => ({ consoleLines: appendConsole(s.consoleLines, typeof payload === 'string' ? payload : String(payload)) }));
  }

  return { pollGameRunning, playGame, closeGame, gameExited, takeLaunchProgress, takeGameLog };
}

export type PlayActions = ReturnType<typeof createPlayActions>;

declare module '../../core/controller' {
  interface Controller {
    play: PlayActions;
  }
}
