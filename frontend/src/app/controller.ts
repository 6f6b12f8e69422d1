// The composition of the root view: every feature's actions over one store,
// each under its feature's name, the start-up sequence, the timers, the
// window-focus refresh and the routing of the core's events. Actions that span
// features are wired here.

import { EVENT_NAMES, type EventName } from '../core/commands';
import { createFeatureContext, isObject } from '../core/context';
import type { Controller } from '../core/controller';
import type { ControllerDeps } from '../core/deps';
import type { JsonObject, PanelId } from '../core/records';
import type { RootState } from '../core/rootState';
import { createStore } from '../core/store';
import { createBackupActions } from '../features/backup/actions';
import { createCrashActions } from '../features/crash/actions';
import { createModsActions } from '../features/mods/actions';
import { selectModCatalogueEmpty } from '../features/mods/selectors';
import { createNavigationActions } from '../features/navigation/actions';
import { exitCode } from '../features/play/logic';
import { createPlayActions } from '../features/play/actions';
import { createScreenshotsActions } from '../features/screenshots/actions';
import { createServerActions } from '../features/server/actions';
import { createSessionActions } from '../features/session/actions';
import { createSettingsActions } from '../features/settings/actions';
import { createSkinsActions } from '../features/skins/actions';
import { createThemeActions } from '../features/theme/actions';
import { createUpdateActions } from '../features/update/actions';
import { initialRootState } from './rootState';

export type { ControllerDeps } from '../core/deps';

/**
 * What other parts of the launcher plug into the root view: the status hooks
 * live with their own features.
 */
export interface ControllerSlots {
  /** Called on every window focus, after the game and screenshot refresh. */
  onWindowFocus?: () => void;
  /** Called with each server status answer (null after a failed poll). */
  onServerStatus?: (status: JsonObject | null) => void;
}

export const TIMER_PERIODS = { serverStatus: 15_000, gameRunning: 2_500, updateCheck: 1_800_000 } as const;
export const SHOW_WINDOW_DELAY_MS = 50;
export const BAD_STATE_ANSWER = 'Некорректный ответ состояния лаунчера';

export function createController(deps: ControllerDeps, slots: ControllerSlots = {}): Controller {
  const store = createStore<RootState>(initialRootState(deps.prefersDark()));
  const ctx = createFeatureContext(store, deps);
  const { get, set, invoke } = ctx;

  const theme = createThemeActions(ctx);
  const settings = createSettingsActions(ctx);
  const backup = createBackupActions(ctx);
  const session = createSessionActions(ctx, { onAllowedSession: () => void backup.loadBackupMeta() });
  const crash = createCrashActions(ctx, settings);
  const play = createPlayActions(ctx, { onLaunchStart: crash.dismissCrashReport });
  const server = createServerActions(ctx, { onServerStatus: slots.onServerStatus });
  const mods = createModsActions(ctx, { updateSettings: settings.updateSettings });
  const screenshots = createScreenshotsActions(ctx);
  const skins = createSkinsActions(ctx);
  const update = createUpdateActions(ctx);
  const navigation = createNavigationActions(ctx, {
    modCatalogueEmpty: selectModCatalogueEmpty,
    loadOptionalMods: mods.loadOptionalMods,
    loadLocalScreenshots: screenshots.loadLocalScreenshots,
    loadGallery: screenshots.loadGallery,
  });

  const cleanups: (() => void)[] = [];
  let started = false;
  let disposed = false;

  function setActivePanel(panel: PanelId): void {
    set({ activePanel: panel });
  }

  function setHeaderScrolled(panel: PanelId, scrolled: boolean): void {
    const current = get().headerScrolled;
    if (current[panel] === scrolled) return;
    set({ headerScrolled: { ...current, [panel]: scrolled } });
  }

  function onGameExit(payload: unknown): void {
    const code = exitCode(payload);
    const crashed = play.gameExited(code);
    void session.refreshSession();
    void screenshots.loadLocalScreenshots();
    if (crashed) void crash.diagnoseCrash(code);
  }

  const eventHandlers: Record<EventName, (payload: unknown) => void> = {
    'launch-progress': play.takeLaunchProgress,
    'game-log': play.takeGameLog,
    'game-exit': onGameExit,
    'update-progress': update.takeUpdateProgress,
    'tray-launch': () => {
      set({ activePanel: 'main' });
      void play.playGame();
    },
  };

  function startTimersAndFocus(): void {
    const intervals = [
      deps.setInterval(() => void play.pollGameRunning(), TIMER_PERIODS.gameRunning),
      deps.setInterval(() => void server.pollServerStatus(), TIMER_PERIODS.serverStatus),
      deps.setInterval(() => void update.checkForUpdates(true), TIMER_PERIODS.updateCheck),
    ];
    cleanups.push(() => intervals.forEach((t) => deps.clearInterval(t)));
    cleanups.push(
      deps.onWindowFocus(() => {
        void play.pollGameRunning();
        void screenshots.loadLocalScreenshots();
        update.checkOnFocus();
        slots.onWindowFocus?.();
      }),
    );
  }

  function watchPanels(): void {
    // The visual packs are read again each time the settings panel opens.
    let lastPanel = get().activePanel;
    cleanups.push(
      store.subscribe(() => {
        const panel = get().activePanel;
        if (panel === lastPanel) return;
        lastPanel = panel;
        if (panel === 'settings') void settings.loadVisualPacksState();
      }),
    );
  }

  async function loadLauncherState(): Promise<void> {
    const state = await invoke('get_launcher_state');
    if (!isObject(state) || !isObject(state.settings)) throw new Error(BAD_STATE_ANSWER);
    const patch: Partial<RootState> = { settings: state.settings };
    if (typeof state.appVersion === 'string' && state.appVersion !== '') patch.appVersion = state.appVersion;
    if (typeof state.systemRamMb === 'number' && state.systemRamMb !== 0) patch.systemRamMb = state.systemRamMb;
    if (typeof state.recommendedRamMb === 'number' && state.recommendedRamMb !== 0) {
      patch.recommendedRamMb = state.recommendedRamMb;
    }
    // The stored theme at once, "system" resolved by asking the system now.
    patch.systemPrefersDark = deps.prefersDark();
    set(patch);
    ctx.settingsLoaded.current = true;
    if (state.hasTokens === true) await session.refreshSession();
    void server.pollServerStatus();
    void play.pollGameRunning();
    void mods.loadOptionalMods();
    void screenshots.loadLocalScreenshots();
    void update.checkForUpdates(true);
  }

  async function start(): Promise<void> {
    if (started) return;
    started = true;
    cleanups.push(theme.watchTheme());
    cleanups.push(server.watchStatusSync());
    watchPanels();
    startTimersAndFocus();
    try {
      await loadLauncherState();
    } catch (error) {
      ctx.loud(error);
    }
    set({ booting: false });
    const showTimer = deps.setTimeout(() => void invoke('show_main_window').catch(() => {}), SHOW_WINDOW_DELAY_MS);
    cleanups.push(() => deps.clearTimeout(showTimer));
    for (const name of EVENT_NAMES) {
      const unlisten = await deps.listen(name, (e) => eventHandlers[name](e.payload));
      if (disposed) {
        unlisten();
        return;
      }
      cleanups.push(unlisten);
    }
  }

  function dispose(): void {
    disposed = true;
    ctx.toasts.dispose();
    cleanups.splice(0).forEach((fn) => fn());
  }

  return {
    store,
    start,
    dispose,
    showToast: ctx.toasts.showToast,
    hideToast: ctx.toasts.hideToast,
    setActivePanel,
    setHeaderScrolled,
    platformText: deps.platformText,
    theme,
    settings,
    session,
    play,
    crash,
    server,
    mods,
    navigation,
    screenshots,
    skins,
    backup,
    update,
  };
}
