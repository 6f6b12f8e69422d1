// The root view's behaviour: start-up, timers, events, toasts, themes and the
// operations that stages, cards and panels call. Everything is read from the
// store at the moment it is needed.

import type { EventHandler, Unlisten } from '../bridge';
import {
  appendConsole,
  buildCrashReport,
  exitNote,
  memoryRemedyTarget,
  memoryRemedyToast,
  supportText,
} from '../logic/crash';
import { mergeCommandSettings, packToast, presetToast, repairToast } from '../logic/settings';
import { validNickname } from '../logic/stage';
import { nextTheme, normalizeTheme, resolveTheme } from '../logic/theme';
import { errorText, toastDuration } from '../logic/toast';
import type {
  AppliedTheme,
  CrashReport,
  CrashTail,
  GameStatus,
  LaunchProgress,
  LauncherSettings,
  LauncherState,
  McSessionResponse,
  PanelId,
  RepairResult,
  ToastVariant,
  VisualPackApplyResult,
  VisualPacksState,
} from '../types';
import { initialRootState, type RootState } from './rootState';
import { createStore, type Store } from './store';

// Opaque handle of a timer of the host (a number in the page, an object in Node).
export type Timer = unknown;

export interface ControllerDeps {
  invoke: <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;
  listen: <T = unknown>(event: string, handler: EventHandler<T>) => Promise<Unlisten>;
  now: () => number;
  setTimeout: (fn: () => void, ms: number) => Timer;
  clearTimeout: (timer: Timer) => void;
  setInterval: (fn: () => void, ms: number) => Timer;
  clearInterval: (timer: Timer) => void;
  /** The operating system's dark colour-scheme preference at this moment. */
  prefersDark: () => boolean;
  /** Calls back with the new preference on every change; returns the remover. */
  onPrefersDarkChange: (handler: (dark: boolean) => void) => () => void;
  reducedMotion: () => boolean;
  /** Runs a change inside a page view transition when the web view offers one. */
  startViewTransition?: (change: () => void) => void;
  /** Draws a state change synchronously (inside the transition's callback). */
  flushSync: (fn: () => void) => void;
  applyThemeClasses: (applied: AppliedTheme) => void;
  onWindowFocus: (handler: () => void) => () => void;
  clipboardWrite?: (text: string) => Promise<void>;
  platformText: string;
}

/**
 * What other parts of the launcher plug into the root view: the update check
 * and the status hooks live with their own features.
 */
export interface ControllerSlots {
  /** Silent update check at start-up and every 30 minutes. */
  checkForUpdates?: (silent: boolean) => void;
  /** Called on every window focus, after the game and screenshot refresh. */
  onWindowFocus?: () => void;
  /** Called with each server status answer (null after a failed poll). */
  onServerStatus?: (status: Record<string, unknown> | null) => void;
}

export const TIMER_PERIODS = { serverStatus: 15_000, gameRunning: 2_500, updateCheck: 1_800_000 } as const;
export const SHOW_WINDOW_DELAY_MS = 50;
export const ACCESS_CHECK_MIN_MS = 380;
export const SUBSCRIBED_EVENTS = ['launch-progress', 'game-log', 'game-exit', 'update-progress', 'tray-launch'] as const;

export const TEXT = {
  signInPrompt: 'Подтвердите вход в открывшемся браузере',
  accessOpen: 'Доступ открыт! Добро пожаловать.',
  accessClosed: 'Доступ пока ещё не открыт. Попробуйте позже.',
  badNickname: 'Ник должен быть от 3 до 16 символов: латиница, цифры и _',
  idCopied: 'ID скопирован в буфер обмена',
  reportCopied: 'Отчёт о вылете скопирован для поддержки',
  copyFailed: 'Не удалось скопировать в буфер обмена',
  repairStarted: 'Проверка целостности файлов клиента...',
  settingsNotLoaded: 'Настройки лаунчера ещё не загружены — изменение не сохранено',
  sessionPhase: 'Обновление сессии...',
} as const;

export type Controller = ReturnType<typeof createController>;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function createController(deps: ControllerDeps, slots: ControllerSlots = {}) {
  const store: Store<RootState> = createStore(initialRootState(deps.prefersDark()));
  const { invoke } = deps;
  const get = store.get;
  const set = store.set;

  // Values the root view holds but never draws.
  let stopRequested = false;
  let toastTimer: Timer | null = null;
  let lastToastId = 0;
  // Until the core's settings have arrived, the page holds only UI defaults:
  // saving those would overwrite what the player stored.
  let settingsLoaded = false;
  // A remedy runs once per press, however often the button is pressed meanwhile.
  let crashActionRunning = false;
  const cleanups: (() => void)[] = [];
  let started = false;
  let disposed = false;

  // ---- toasts ----

  function hideToast(): void {
    if (toastTimer !== null) deps.clearTimeout(toastTimer);
    toastTimer = null;
    set({ toast: null });
  }

  function showToast(message: string, variant: ToastVariant = 'info'): void {
    if (toastTimer !== null) deps.clearTimeout(toastTimer);
    // The creation time; two toasts within one millisecond still differ.
    const id = Math.max(deps.now(), lastToastId + 1);
    lastToastId = id;
    set({ toast: { id, message, variant } });
    toastTimer = deps.setTimeout(() => {
      toastTimer = null;
      if (get().toast?.id === id) set({ toast: null });
    }, toastDuration(variant));
  }

  const loud = (error: unknown) => showToast(errorText(error), 'error');

  // ---- themes ----

  function appliedTheme(state: RootState = get()): AppliedTheme {
    return resolveTheme(normalizeTheme(state.settings.theme), state.systemPrefersDark);
  }

  let themeOnPage: AppliedTheme | null = null;
  function syncThemeClasses(applied: AppliedTheme): void {
    if (applied === themeOnPage) return;
    themeOnPage = applied;
    deps.applyThemeClasses(applied);
  }

  function changeTheme(theme: string): void {
    const choice = normalizeTheme(theme);
    // A view transition runs its change a frame or more later: the theme is laid
    // over the settings of that moment and saved only then, so neither a change
    // made meanwhile nor the settings arriving from the core are overwritten.
    const change = () => {
      const settings = { ...get().settings, theme: choice };
      set({ settings });
      syncThemeClasses(resolveTheme(choice, get().systemPrefersDark));
      if (settingsLoaded) void invoke('save_settings', { settings }).catch(() => {});
    };
    if (deps.startViewTransition && !deps.reducedMotion()) {
      deps.startViewTransition(() => deps.flushSync(change));
    } else {
      change();
    }
  }

  function cycleTheme(): void {
    changeTheme(nextTheme(get().settings.theme));
  }

  // ---- settings operations ----

  /** True when the change went to the core (before the settings load it stays local). */
  function updateSettings(patch: Partial<LauncherSettings>): boolean {
    const settings = { ...get().settings, ...patch };
    set({ settings });
    if (!settingsLoaded) {
      showToast(TEXT.settingsNotLoaded, 'error');
      return false;
    }
    invoke('save_settings', { settings }).catch(loud);
    return true;
  }

  /** Takes a command's whole-settings answer without losing changes made while it ran. */
  function takeAnsweredSettings(startedWith: LauncherSettings, answered: LauncherSettings): void {
    const { settings, resave } = mergeCommandSettings(startedWith, get().settings, answered);
    set({ settings });
    if (resave && settingsLoaded) invoke('save_settings', { settings }).catch(loud);
  }

  async function loadVisualPacksState(): Promise<void> {
    try {
      const packs = await invoke<VisualPacksState>('get_visual_packs_state');
      if (isObject(packs)) set({ visualPacksState: packs });
    } catch {
      // background refresh: the last known state stays
    }
  }

  async function selectPreset(id: string): Promise<void> {
    if (get().presetBusy) return;
    set({ presetBusy: true });
    const startedWith = get().settings;
    try {
      const answered = await invoke<LauncherSettings>('apply_graphics_preset', { preset: id });
      if (isObject(answered)) takeAnsweredSettings(startedWith, answered);
      await loadVisualPacksState();
      const ramMb = isObject(answered) && typeof answered.ramMb === 'number' ? answered.ramMb : get().settings.ramMb;
      showToast(presetToast(id, ramMb), 'success');
    } catch (error) {
      loud(error);
    } finally {
      set({ presetBusy: false });
    }
  }

  async function selectVisualPack(kind: string, packId: string, label: string): Promise<void> {
    if (get().packBusyKey !== null || get().gameRunning) return;
    set({ packBusyKey: `${kind}:${packId}` });
    const startedWith = get().settings;
    try {
      const answer = await invoke<VisualPackApplyResult>('apply_visual_pack', { kind, packId });
      if (isObject(answer?.packs)) set({ visualPacksState: answer.packs as VisualPacksState });
      if (isObject(answer?.settings)) takeAnsweredSettings(startedWith, answer.settings as LauncherSettings);
      showToast(packToast(kind, packId, label), 'success');
    } catch (error) {
      loud(error);
    } finally {
      set({ packBusyKey: null });
    }
  }

  async function runRepair(): Promise<void> {
    const s = get();
    if (s.repairBusy || s.gameRunning || s.launchStarting) return;
    set({ repairBusy: true });
    showToast(TEXT.repairStarted, 'info');
    try {
      const result = await invoke<RepairResult>('repair_client');
      showToast(repairToast(result), 'success');
    } catch (error) {
      loud(error);
    } finally {
      set({ repairBusy: false });
    }
  }

  // ---- loaders and polls ----

  async function loadBackupMeta(): Promise<void> {
    try {
      const meta = await invoke<Record<string, unknown>>('get_cloud_backup_meta');
      set({ backupMeta: isObject(meta) ? meta : null });
    } catch {
      // silent
    }
  }

  async function refreshSession(): Promise<void> {
    try {
      const session = await invoke<McSessionResponse>('refresh_mc_session');
      set({ session });
      if (session?.allowed === true) void loadBackupMeta();
    } catch {
      set({ session: null });
    }
  }

  async function pollServerStatus(): Promise<void> {
    let status: Record<string, unknown> | null = null;
    try {
      const answer = await invoke<Record<string, unknown>>('get_server_status');
      status = isObject(answer) ? answer : null;
    } catch {
      status = null;
    }
    set({ serverStatus: status });
    slots.onServerStatus?.(status);
  }

  async function pollGameRunning(): Promise<void> {
    try {
      const status = await invoke<GameStatus>('is_game_running');
      set({ gameRunning: status?.running === true });
    } catch {
      // silent: the state stays
    }
  }

  async function loadList(
    cmd: string,
    flag: 'modCatalogueLoading' | 'localScreenshotsLoading',
    key: 'modCatalogue' | 'localScreenshots',
  ): Promise<void> {
    set({ [flag]: true } as Partial<RootState>);
    try {
      const list = await invoke<unknown[]>(cmd);
      if (Array.isArray(list)) set({ [key]: list } as Partial<RootState>);
    } catch {
      // silent
    } finally {
      set({ [flag]: false } as Partial<RootState>);
    }
  }
  const loadOptionalMods = () => loadList('get_optional_mods', 'modCatalogueLoading', 'modCatalogue');
  const loadLocalScreenshots = () => loadList('list_local_screenshots', 'localScreenshotsLoading', 'localScreenshots');

  // ---- panels ----

  function setActivePanel(panel: PanelId): void {
    set({ activePanel: panel });
  }

  function setHeaderScrolled(panel: PanelId, scrolled: boolean): void {
    const current = get().headerScrolled;
    if (current[panel] === scrolled) return;
    set({ headerScrolled: { ...current, [panel]: scrolled } });
  }

  // ---- sign-in stages ----

  async function signIn(): Promise<void> {
    if (get().authBusy) return;
    set({ authBusy: true });
    showToast(TEXT.signInPrompt, 'info');
    try {
      const session = await invoke<McSessionResponse>('login_brindlemoor');
      set({ session });
      hideToast();
    } catch (error) {
      loud(error);
    } finally {
      set({ authBusy: false });
    }
  }

  const sleep = (ms: number) => new Promise<void>((resolve) => deps.setTimeout(resolve, ms));

  async function recheckAccess(): Promise<void> {
    if (get().accessCheckBusy) return;
    set({ accessCheckBusy: true });
    const startedAt = deps.now();
    try {
      const session = await invoke<McSessionResponse>('refresh_mc_session');
      const elapsed = deps.now() - startedAt;
      if (elapsed < ACCESS_CHECK_MIN_MS) await sleep(ACCESS_CHECK_MIN_MS - elapsed);
      set({ session });
      if (session?.allowed === true) showToast(TEXT.accessOpen, 'success');
      else showToast(TEXT.accessClosed, 'info');
    } catch (error) {
      loud(error);
    } finally {
      set({ accessCheckBusy: false });
    }
  }

  function setNicknameInput(text: string): void {
    set({ nicknameInput: text });
  }

  async function submitNickname(event?: { preventDefault(): void }): Promise<void> {
    event?.preventDefault();
    if (get().authBusy) return;
    const nick = validNickname(get().nicknameInput);
    if (nick === null) {
      showToast(TEXT.badNickname, 'error');
      return;
    }
    set({ authBusy: true });
    try {
      const session = await invoke<McSessionResponse>('set_mc_nickname', { nickname: nick });
      set({ session, nicknameInput: '' });
    } catch (error) {
      loud(error);
    } finally {
      set({ authBusy: false });
    }
  }

  async function logOut(): Promise<void> {
    let failure: string | null = null;
    try {
      await invoke('logout_brindlemoor');
    } catch (error) {
      failure = errorText(error);
    }
    set({ session: null, activePanel: 'main' });
    // The page forgets the session either way; a sign-out the core could not
    // store would come back at the next start, so the player is told.
    if (failure !== null) showToast(failure, 'error');
    else hideToast();
  }

  async function copyText(text: string, success: string): Promise<void> {
    if (!deps.clipboardWrite) {
      showToast(TEXT.copyFailed, 'error');
      return;
    }
    try {
      await deps.clipboardWrite(text);
      showToast(success, 'success');
    } catch {
      showToast(TEXT.copyFailed, 'error');
    }
  }

  function copyUserId(): Promise<void> {
    const id = get().session?.userId;
    return copyText(id === undefined || id === null ? '' : String(id), TEXT.idCopied);
  }

  // ---- play area ----

  async function playGame(): Promise<void> {
    const s = get();
    if (!s.session || s.launchStarting || s.gameRunning) return;
    stopRequested = false;
    set({
      crashReport: null,
      launchStarting: true,
      consoleLines: [],
      launchProgress: { phase: TEXT.sessionPhase, percent: 2 },
    });
    try {
      const session = await invoke<McSessionResponse>('refresh_mc_session');
      set({ session });
      await invoke('launch_game', { session });
      set({ gameRunning: true });
    } catch (error) {
      loud(error);
      set({ launchProgress: null });
    } finally {
      set({ launchStarting: false });
    }
  }

  async function closeGame(): Promise<void> {
    if (get().stoppingGame) return;
    stopRequested = true;
    set({ stoppingGame: true });
    try {
      await invoke('stop_game');
      set({ gameRunning: false, launchProgress: null });
    } catch (error) {
      loud(error);
    } finally {
      set({ stoppingGame: false });
    }
  }

  async function handleGameExit(payload: unknown): Promise<void> {
    const code = typeof payload === 'number' && Number.isFinite(payload) ? payload : Number(payload ?? 0) || 0;
    const stopped = stopRequested;
    stopRequested = false;
    set((s) => ({
      gameRunning: false,
      launchStarting: false,
      launchProgress: null,
      consoleLines: appendConsole(s.consoleLines, exitNote(code)),
    }));
    void refreshSession();
    void loadLocalScreenshots();
    if (code === 0 || stopped) return;
    let tail: CrashTail | null = null;
    try {
      const answer = await invoke<CrashTail>('get_crash_tail');
      tail = isObject(answer) ? answer : {};
    } catch {
      tail = null;
    }
    set({ crashReport: buildCrashReport(code, tail) });
  }

  function dismissCrashReport(): void {
    set({ crashReport: null });
  }

  async function runCrashAction(): Promise<void> {
    const report = get().crashReport;
    if (!report || crashActionRunning) return;
    crashActionRunning = true;
    try {
      await runRemedy(report);
    } finally {
      crashActionRunning = false;
    }
  }

  async function runRemedy(report: CrashReport): Promise<void> {
    switch (report.actionKind) {
      case 'increase_ram': {
        const s = get();
        const target = memoryRemedyTarget(s.settings.ramMb, s.systemRamMb);
        if (target === null) return;
        // Unsent, the change is no remedy: its error stays and so does the card.
        if (!updateSettings({ ramMb: target })) return;
        showToast(memoryRemedyToast(target), 'success');
        set({ crashReport: null });
        return;
      }
      case 'disable_shaders': {
        try {
          const startedWith = get().settings;
          const answer = await invoke<VisualPackApplyResult>('apply_visual_pack', { kind: 'shaderpack', packId: 'off' });
          if (isObject(answer?.packs)) set({ visualPacksState: answer.packs as VisualPacksState });
          if (isObject(answer?.settings)) takeAnsweredSettings(startedWith, answer.settings as LauncherSettings);
        } catch {
          // only the preset's outcome is shown
        }
        await selectPreset('standard');
        set({ crashReport: null });
        return;
      }
      case 'repair_client':
        set({ crashReport: null });
        await runRepair();
        return;
      default:
        return;
    }
  }

  function copyCrashReport(): Promise<void> {
    const s = get();
    if (!s.crashReport) return Promise.resolve();
    const text = supportText(s.crashReport, {
      appVersion: s.appVersion,
      platformText: deps.platformText,
      settings: s.settings,
      systemRamMb: s.systemRamMb,
      consoleLines: s.consoleLines,
    });
    return copyText(text, TEXT.reportCopied);
  }

  async function openCrashFolder(): Promise<void> {
    try {
      await invoke('open_crash_reports_dir');
    } catch (error) {
      loud(error);
    }
  }

  // ---- events ----

  const eventHandlers: Record<(typeof SUBSCRIBED_EVENTS)[number], (payload: unknown) => void> = {
    'launch-progress': (payload) => {
      if (!isObject(payload)) return;
      const percent = Math.max(0, Math.min(100, Number(payload.percent) || 0));
      set({ launchProgress: { phase: String(payload.phase ?? ''), percent } as LaunchProgress });
    },
    'game-log': (payload) => {
      set((s) => ({ consoleLines: appendConsole(s.consoleLines, typeof payload === 'string' ? payload : String(payload)) }));
    },
    'game-exit': (payload) => void handleGameExit(payload),
    'update-progress': (payload) => {
      if (isObject(payload)) set({ updateProgress: payload });
    },
    'tray-launch': () => {
      set({ activePanel: 'main' });
      void playGame();
    },
  };

  // ---- start-up ----

  function startTimersAndFocus(): void {
    const intervals = [
      deps.setInterval(() => void pollGameRunning(), TIMER_PERIODS.gameRunning),
      deps.setInterval(() => void pollServerStatus(), TIMER_PERIODS.serverStatus),
      deps.setInterval(() => slots.checkForUpdates?.(true), TIMER_PERIODS.updateCheck),
    ];
    cleanups.push(() => intervals.forEach((t) => deps.clearInterval(t)));
    cleanups.push(
      deps.onWindowFocus(() => {
        void pollGameRunning();
        void loadLocalScreenshots();
        slots.onWindowFocus?.();
      }),
    );
  }

  function watchState(): void {
    // The theme on the page and the visual packs follow the state, whatever changed it.
    let lastPanel = get().activePanel;
    cleanups.push(
      store.subscribe(() => {
        const s = get();
        syncThemeClasses(appliedTheme(s));
        if (s.activePanel !== lastPanel) {
          lastPanel = s.activePanel;
          if (lastPanel === 'settings') void loadVisualPacksState();
        }
      }),
    );
    cleanups.push(deps.onPrefersDarkChange((dark) => set({ systemPrefersDark: dark })));
    syncThemeClasses(appliedTheme());
  }

  async function start(): Promise<void> {
    if (started) return;
    started = true;
    watchState();
    startTimersAndFocus();
    try {
      const state = await invoke<LauncherState>('get_launcher_state');
      if (!isObject(state) || !isObject(state.settings)) throw new Error('Некорректный ответ состояния лаунчера');
      const patch: Partial<RootState> = { settings: state.settings as LauncherSettings };
      if (typeof state.appVersion === 'string' && state.appVersion !== '') patch.appVersion = state.appVersion;
      if (typeof state.systemRamMb === 'number' && state.systemRamMb !== 0) patch.systemRamMb = state.systemRamMb;
      if (typeof state.recommendedRamMb === 'number' && state.recommendedRamMb !== 0) {
        patch.recommendedRamMb = state.recommendedRamMb;
      }
      // The stored theme at once, "system" resolved by asking the system now.
      patch.systemPrefersDark = deps.prefersDark();
      set(patch);
      settingsLoaded = true;
      syncThemeClasses(appliedTheme());
      if (state.hasTokens === true) await refreshSession();
      void pollServerStatus();
      void pollGameRunning();
      void loadOptionalMods();
      void loadLocalScreenshots();
      slots.checkForUpdates?.(true);
    } catch (error) {
      loud(error);
    }
    set({ booting: false });
    const showTimer = deps.setTimeout(() => void invoke('show_main_window').catch(() => {}), SHOW_WINDOW_DELAY_MS);
    cleanups.push(() => deps.clearTimeout(showTimer));
    for (const name of SUBSCRIBED_EVENTS) {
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
    if (toastTimer !== null) deps.clearTimeout(toastTimer);
    toastTimer = null;
    cleanups.splice(0).forEach((fn) => fn());
  }

  return {
    store,
    start,
    dispose,
    appliedTheme,
    showToast,
    hideToast,
    changeTheme,
    cycleTheme,
    updateSettings,
    selectPreset,
    selectVisualPack,
    loadVisualPacksState,
    runRepair,
    refreshSession,
    loadBackupMeta,
    pollServerStatus,
    pollGameRunning,
    loadOptionalMods,
    loadLocalScreenshots,
    setActivePanel,
    setHeaderScrolled,
    signIn,
    recheckAccess,
    setNicknameInput,
    submitNickname,
    logOut,
    copyUserId,
    playGame,
    playAction: () => playGame(),
    closeGame,
    handleGameExit,
    dismissCrashReport,
    runCrashAction,
    copyCrashReport,
    openCrashFolder,
    platformText: deps.platformText,
  };
}
