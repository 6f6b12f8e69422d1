import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EventHandler } from '../../src/bridge';
import { createController, type ControllerDeps } from '../../src/controller/controller';
import { UI_DEFAULT_SETTINGS } from '../../src/logic/settings';
import type { LauncherSettings } from '../../src/types';

type Reply = unknown | ((args: Record<string, unknown>) => unknown);

/** A core stand-in: replies per command (a value, a function, or a thrown text), every call recorded. */
function fakeCore(replies: Record<string, Reply> = {}) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const handlers = new Map<string, EventHandler>();
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    const reply = replies[cmd];
    return typeof reply === 'function' ? (reply as (a: Record<string, unknown>) => unknown)(args) : (reply ?? null);
  });
  const listen = async (event: string, handler: EventHandler) => {
    handlers.set(event, handler);
    return () => handlers.delete(event);
  };
  const emit = (event: string, payload: unknown) => handlers.get(event)?.({ event, payload });
  return { calls, replies, invoke, listen, emit, cmds: () => calls.map((c) => c.cmd) };
}

const stored: LauncherSettings = { ...UI_DEFAULT_SETTINGS, gameDir: '/games/bm', ramMb: 6144, theme: 'dark' };
const launcherState = { settings: stored, hasTokens: true, appVersion: '1.0.16', systemRamMb: 16384, recommendedRamMb: 5120 };
const session = { allowed: true, userId: 7, nickname: 'Steve_CT', yggdrasilAccessToken: 'tok' };

function setup(replies: Record<string, Reply> = {}, extra: Partial<ControllerDeps> = {}) {
  const core = fakeCore({ get_launcher_state: launcherState, refresh_mc_session: session, ...replies });
  const themes: string[] = [];
  const clipboard: string[] = [];
  const deps: ControllerDeps = {
    invoke: core.invoke as ControllerDeps['invoke'],
    listen: core.listen as ControllerDeps['listen'],
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (t) => clearTimeout(t as number),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (t) => clearInterval(t as number),
    prefersDark: () => false,
    onPrefersDarkChange: () => () => {},
    reducedMotion: () => false,
    flushSync: (fn) => fn(),
    applyThemeClasses: (t) => themes.push(t),
    onWindowFocus: () => () => {},
    clipboardWrite: async (text) => {
      clipboard.push(text);
    },
    platformText: 'Linux x86_64',
    ...extra,
  };
  const slots = { checkForUpdates: vi.fn() };
  const ctl = createController(deps, slots);
  return { ctl, core, themes, clipboard, slots, state: () => ctl.store.get() };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const settle = () => vi.advanceTimersByTimeAsync(0);

describe('start-up', () => {
  it('loads the state, refreshes the session, starts the polls, shows the window and subscribes', async () => {
    const { ctl, core, themes, slots, state } = setup();
    await ctl.start();
    expect(core.cmds()).toEqual([
      'get_launcher_state',
      'refresh_mc_session',
      'get_cloud_backup_meta',
      'get_server_status',
      'is_game_running',
      'get_optional_mods',
      'list_local_screenshots',
    ]);
    expect(slots.checkForUpdates).toHaveBeenCalledWith(true);
    expect(state()).toMatchObject({ booting: false, settings: stored, session, appVersion: '1.0.16', systemRamMb: 16384 });
    expect(themes.at(-1)).toBe('dark');
    await vi.advanceTimersByTimeAsync(49);
    expect(core.cmds()).not.toContain('show_main_window');
    await vi.advanceTimersByTimeAsync(1);
    expect(core.cmds().at(-1)).toBe('show_main_window');
  });

  it('skips the session without stored tokens', async () => {
    const { ctl, core } = setup({ get_launcher_state: { ...launcherState, hasTokens: false } });
    await ctl.start();
    expect(core.cmds()).not.toContain('refresh_mc_session');
  });

  it('on a failed state load shows the error, still shows the window, and never saves the UI defaults', async () => {
    const { ctl, core, state } = setup({
      get_launcher_state: () => {
        throw 'State lock poisoned';
      },
    });
    await ctl.start();
    expect(state().toast).toMatchObject({ message: 'State lock poisoned', variant: 'error' });
    expect(core.cmds()).toEqual(['get_launcher_state']);
    await vi.advanceTimersByTimeAsync(50);
    expect(core.cmds()).toEqual(['get_launcher_state', 'show_main_window']);
    ctl.changeTheme('dark');
    ctl.updateSettings({ ramMb: 8192 });
    expect(core.cmds()).not.toContain('save_settings');
    expect(state().settings.theme).toBe('dark');
    // the repeating polls still come later
    await vi.advanceTimersByTimeAsync(2500);
    expect(core.cmds()).toContain('is_game_running');
  });

  it('treats an answer without settings as a failure', async () => {
    const { ctl, state } = setup({ get_launcher_state: { hasTokens: true } });
    await ctl.start();
    expect(state().toast?.variant).toBe('error');
    expect(state().session).toBeNull();
    expect(state().booting).toBe(false);
  });
});

describe('toasts', () => {
  it('replaces the visible toast; the old timer cannot hide the new one', async () => {
    const { ctl, state } = setup();
    ctl.showToast('first', 'error');
    await vi.advanceTimersByTimeAsync(3000);
    ctl.showToast('second');
    await vi.advanceTimersByTimeAsync(3000); // past the first one's 5.5 s
    expect(state().toast?.message).toBe('second');
    await vi.advanceTimersByTimeAsync(600);
    expect(state().toast).toBeNull();
  });

  it('keeps an error for 5.5 s and hides on request', async () => {
    const { ctl, state } = setup();
    ctl.showToast('boom', 'error');
    await vi.advanceTimersByTimeAsync(5499);
    expect(state().toast).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(state().toast).toBeNull();
    ctl.showToast('x', 'success');
    ctl.hideToast();
    expect(state().toast).toBeNull();
  });
});

describe('settings operations', () => {
  it('saves the whole latest settings object on every change', async () => {
    const { ctl, core, state } = setup();
    await ctl.start();
    ctl.updateSettings({ ramMb: 7168 });
    ctl.updateSettings({ autoConnect: true });
    const saves = core.calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args.settings);
    expect(saves).toEqual([
      { ...stored, ramMb: 7168 },
      { ...stored, ramMb: 7168, autoConnect: true },
    ]);
    expect(state().settings).toEqual({ ...stored, ramMb: 7168, autoConnect: true });
  });

  it('shows a failed save and keeps the shown value', async () => {
    const { ctl, state } = setup({
      save_settings: () => {
        throw 'Failed to save state: disk full';
      },
    });
    await ctl.start();
    ctl.updateSettings({ ramMb: 3072 });
    await settle();
    expect(state().settings.ramMb).toBe(3072);
    expect(state().toast).toMatchObject({ message: 'Failed to save state: disk full', variant: 'error' });
  });

  it('applies one preset at a time and reports the answered memory', async () => {
    let answer!: (v: unknown) => void;
    const { ctl, core, state } = setup({
      apply_graphics_preset: () => new Promise((r) => (answer = r)),
      get_visual_packs_state: { activeResourcePack: 'faithful-32x', activeShaderPack: 'off', installedFiles: [], isMacOs: false },
    });
    await ctl.start();
    const first = ctl.selectPreset('max');
    void ctl.selectPreset('laptop');
    expect(core.calls.filter((c) => c.cmd === 'apply_graphics_preset')).toHaveLength(1);
    ctl.updateSettings({ notifyPlayerJoin: false }); // made while the preset runs
    answer({ ...stored, ramMb: 3584, graphicsPreset: 'max' });
    await first;
    expect(state().settings).toMatchObject({ ramMb: 3584, graphicsPreset: 'max', notifyPlayerJoin: false });
    expect(state().visualPacksState.activeResourcePack).toBe('faithful-32x');
    expect(state().toast).toMatchObject({ message: 'Пресет «Максимум» применён (ОЗУ: 3.5 ГБ)', variant: 'success' });
    expect(state().presetBusy).toBe(false);
    // the change made meanwhile went back to the core, which had stored the preset's copy
    expect(core.calls.filter((c) => c.cmd === 'save_settings').at(-1)?.args.settings).toMatchObject({ notifyPlayerJoin: false, ramMb: 3584 });
  });

  it('refuses packs while one is applied or the game runs', async () => {
    const { ctl, core, state } = setup({ apply_visual_pack: () => new Promise(() => {}) });
    await ctl.start();
    void ctl.selectVisualPack('shaderpack', 'sildurs-enhanced', "Sildur's Enhanced Default");
    expect(state().packBusyKey).toBe('shaderpack:sildurs-enhanced');
    void ctl.selectVisualPack('resourcepack', 'faithful-32x', 'F');
    expect(core.calls.filter((c) => c.cmd === 'apply_visual_pack')).toHaveLength(1);
  });

  it('repairs only when nothing else runs and reports the counts', async () => {
    const { ctl, core, state } = setup({ repair_client: { checked: 120, repaired: 2, removed: 3 } });
    await ctl.start();
    ctl.store.set({ gameRunning: true });
    await ctl.runRepair();
    expect(core.cmds()).not.toContain('repair_client');
    ctl.store.set({ gameRunning: false });
    await ctl.runRepair();
    expect(state().toast?.message).toBe('Клиент восстановлен: проверено 120, обновлено 2, очищено 3');
  });
});

describe('sign-in stages', () => {
  it('signs in once even when pressed twice, then hides the prompt', async () => {
    let answer!: (v: unknown) => void;
    const { ctl, core, state } = setup({ login_brindlemoor: () => new Promise((r) => (answer = r)) });
    const a = ctl.signIn();
    void ctl.signIn();
    expect(core.cmds().filter((c) => c === 'login_brindlemoor')).toHaveLength(1);
    expect(state().toast?.message).toBe('Подтвердите вход в открывшемся браузере');
    answer({ allowed: false, userId: 9 });
    await a;
    expect(state()).toMatchObject({ session: { allowed: false, userId: 9 }, toast: null, authBusy: false });
  });

  it.each([
    [100, 380],
    [500, 500],
  ])('an access check answered after %i ms shows its result at %i ms', async (answerMs, shownMs) => {
    const { ctl, state } = setup({
      refresh_mc_session: () => new Promise((r) => setTimeout(() => r({ allowed: true }), answerMs)),
    });
    ctl.store.set({ session: { allowed: false } });
    const done = ctl.recheckAccess();
    void ctl.recheckAccess(); // busy: ignored
    await vi.advanceTimersByTimeAsync(shownMs - 1);
    expect(state().session).toEqual({ allowed: false });
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(state().session).toEqual({ allowed: true });
    expect(state().toast).toMatchObject({ message: 'Доступ открыт! Добро пожаловать.', variant: 'success' });
  });

  it('keeps the session when the access check fails', async () => {
    const { ctl, state } = setup({
      refresh_mc_session: () => {
        throw 'Сеть недоступна';
      },
    });
    ctl.store.set({ session: { allowed: false, userId: 3 } });
    await ctl.recheckAccess();
    expect(state().session).toEqual({ allowed: false, userId: 3 });
    expect(state().toast?.message).toBe('Сеть недоступна');
  });

  it('refuses a bad nickname in the page and sends a good one trimmed', async () => {
    const { ctl, core, state } = setup({ set_mc_nickname: ({ nickname }: Record<string, unknown>) => ({ allowed: true, nickname }) });
    ctl.store.set({ session: { allowed: true, needsNickname: true }, nicknameInput: 'ab' });
    const prevent = vi.fn();
    await ctl.submitNickname({ preventDefault: prevent });
    expect(prevent).toHaveBeenCalled();
    expect(core.cmds()).toEqual([]);
    expect(state().toast?.message).toBe('Ник должен быть от 3 до 16 символов: латиница, цифры и _');
    ctl.setNicknameInput('  Steve_CT ');
    await ctl.submitNickname();
    expect(core.calls).toEqual([{ cmd: 'set_mc_nickname', args: { nickname: 'Steve_CT' } }]);
    expect(state()).toMatchObject({ session: { nickname: 'Steve_CT' }, nicknameInput: '' });
  });

  it('shows a failed sign-out but forgets the session', async () => {
    const { ctl, state } = setup({
      logout_brindlemoor: () => {
        throw 'Failed to save state: read-only';
      },
    });
    ctl.store.set({ session, activePanel: 'settings' });
    await ctl.logOut();
    expect(state()).toMatchObject({ session: null, activePanel: 'main' });
    expect(state().toast).toMatchObject({ message: 'Failed to save state: read-only', variant: 'error' });
  });

  it('copies the id, and says so only when the clipboard took it', async () => {
    const ok = setup();
    ok.ctl.store.set({ session: { allowed: false } });
    await ok.ctl.copyUserId();
    expect(ok.clipboard).toEqual(['']);
    expect(ok.state().toast).toMatchObject({ message: 'ID скопирован в буфер обмена', variant: 'success' });
    const refused = setup({}, { clipboardWrite: () => Promise.reject(new Error('denied')) });
    await refused.ctl.copyUserId();
    expect(refused.state().toast).toMatchObject({ message: 'Не удалось скопировать в буфер обмена', variant: 'error' });
  });
});

describe('play area', () => {
  it('refreshes the session and launches with that very record', async () => {
    const fresh = { ...session, yggdrasilAccessToken: 'fresh', extraField: [1, 2] };
    const { ctl, core, state } = setup({ refresh_mc_session: fresh });
    await ctl.start();
    core.calls.length = 0;
    ctl.store.set({ consoleLines: ['old'], crashReport: { code: 1 } as never });
    const run = ctl.playGame();
    expect(state()).toMatchObject({ launchStarting: true, consoleLines: [], crashReport: null, launchProgress: { phase: 'Обновление сессии...', percent: 2 } });
    void ctl.playGame(); // busy
    await run;
    expect(core.calls).toEqual([
      { cmd: 'refresh_mc_session', args: {} },
      { cmd: 'launch_game', args: { session: fresh } },
    ]);
    expect(state()).toMatchObject({ gameRunning: true, launchStarting: false });
  });

  it('shows a failed launch and hides the progress', async () => {
    const { ctl, state } = setup({
      launch_game: () => {
        throw 'Сначала задайте игровой никнейм';
      },
    });
    ctl.store.set({ session });
    await ctl.playGame();
    expect(state()).toMatchObject({ launchProgress: null, launchStarting: false, gameRunning: false });
    expect(state().toast?.message).toBe('Сначала задайте игровой никнейм');
  });

  it.each([
    ['an exit with code 0', 0, false, false],
    ['a crash', 1, false, true],
    ['a lost process (-1)', -1, false, true],
    ['an exit after Close', 137, true, false],
  ])('%s: crash card %s', async (_name, code, closed, card) => {
    const { ctl, core, state } = setup({ get_crash_tail: { source: 'crash-reports/a.txt', title: 'T', actionKind: 'repair_client', tail: 'x' } });
    await ctl.start();
    ctl.store.set({ gameRunning: true, session });
    if (closed) await ctl.closeGame();
    core.calls.length = 0;
    core.emit('game-exit', code);
    await settle();
    expect(state().consoleLines.at(-1)).toBe(`[launcher] Процесс игры завершён (код ${code})`);
    expect(core.cmds()).toContain('refresh_mc_session');
    expect(core.cmds()).toContain('list_local_screenshots');
    expect(core.cmds().includes('get_crash_tail')).toBe(card);
    expect(state().crashReport !== null).toBe(card);
    if (card) expect(state().crashReport).toMatchObject({ code, source: 'crash-reports/a.txt', actionKind: 'repair_client' });
  });

  it('after Close the next exit is not a crash, and the one after it is again', async () => {
    const { ctl, core, state } = setup();
    await ctl.start();
    ctl.store.set({ gameRunning: true });
    await ctl.closeGame();
    core.emit('game-exit', 1);
    await settle();
    expect(state().crashReport).toBeNull();
    core.emit('game-exit', 1);
    await settle();
    expect(state().crashReport).not.toBeNull();
  });

  it('raises the heap with the memory remedy and never lowers it', async () => {
    const { ctl, core, state } = setup({ get_crash_tail: { title: 'Не хватило оперативной памяти (ОЗУ)', actionKind: 'increase_ram' } });
    await ctl.start(); // 6144 MB stored, 16 GB computer
    core.emit('game-exit', 1);
    await settle();
    await ctl.runCrashAction();
    expect(state().settings.ramMb).toBe(7168);
    expect(core.calls.filter((c) => c.cmd === 'save_settings').at(-1)?.args.settings).toMatchObject({ ramMb: 7168 });
    expect(state().toast?.message).toBe('Выделение ОЗУ увеличено до 7 ГБ — можно запускать игру');
    expect(state().crashReport).toBeNull();
    // On an 8 GB computer the cap (5 GB) is below 6 GB: nothing is lowered.
    ctl.store.set({ systemRamMb: 8192, settings: { ...state().settings, ramMb: 6144 } });
    core.emit('game-exit', 1);
    await settle();
    await ctl.runCrashAction();
    expect(state().settings.ramMb).toBe(6144);
  });

  it('claims no memory raise that was never saved', async () => {
    const { ctl, core, state } = setup({
      get_launcher_state: () => {
        throw 'State lock poisoned';
      },
      get_crash_tail: { title: 'Не хватило оперативной памяти (ОЗУ)', actionKind: 'increase_ram' },
    });
    await ctl.start();
    core.emit('game-exit', 1);
    await settle();
    await ctl.runCrashAction();
    expect(core.cmds()).not.toContain('save_settings');
    expect(state().toast).toMatchObject({ message: 'Настройки лаунчера ещё не загружены — изменение не сохранено', variant: 'error' });
    expect(state().crashReport).not.toBeNull();
  });

  it('switches shaders off, then applies the standard preset', async () => {
    const { ctl, core, state } = setup({
      get_crash_tail: { actionKind: 'disable_shaders' },
      apply_visual_pack: { packs: { activeResourcePack: 'vanilla', activeShaderPack: 'off', installedFiles: [], isMacOs: false }, settings: stored },
      apply_graphics_preset: { ...stored, graphicsPreset: 'standard', ramMb: 5120 },
    });
    await ctl.start();
    core.emit('game-exit', 1);
    await settle();
    core.calls.length = 0;
    const first = ctl.runCrashAction();
    void ctl.runCrashAction(); // a second press while it runs does nothing
    await first;
    expect(core.cmds().filter((c) => c === 'apply_visual_pack')).toHaveLength(1);
    expect(core.cmds().slice(0, 2)).toEqual(['apply_visual_pack', 'apply_graphics_preset']);
    expect(core.calls[0].args).toEqual({ kind: 'shaderpack', packId: 'off' });
    expect(core.calls[1].args).toEqual({ preset: 'standard' });
    expect(state().toast?.message).toBe('Пресет «Стандарт» применён (ОЗУ: 5 ГБ)');
    expect(state().crashReport).toBeNull();
  });

  it('says the support report was copied only when it was', async () => {
    const { ctl, clipboard, state } = setup({}, {});
    ctl.store.set({ crashReport: { code: 1, source: 's', title: 'T', hint: null, culprit: null, actionKind: null, tail: '' }, consoleLines: ['l1'] });
    await ctl.copyCrashReport();
    expect(clipboard[0]).toContain('Exit code: 1');
    expect(clipboard[0].endsWith('---\nl1')).toBe(true);
    expect(state().toast?.message).toBe('Отчёт о вылете скопирован для поддержки');
    const none = setup({}, { clipboardWrite: undefined });
    none.ctl.store.set({ crashReport: ctl.store.get().crashReport });
    await none.ctl.copyCrashReport();
    expect(none.state().toast?.variant).toBe('error');
  });

  it('starts a tray launch only with a session and no game', async () => {
    const { ctl, core, state } = setup();
    await ctl.start();
    ctl.store.set({ session: null, activePanel: 'settings' });
    core.calls.length = 0;
    core.emit('tray-launch', null);
    expect(state().activePanel).toBe('main');
    expect(core.cmds()).toEqual([]);
    ctl.store.set({ session: { allowed: true, needsNickname: true } });
    core.emit('tray-launch', null);
    await settle();
    expect(core.cmds()).toEqual(['refresh_mc_session', 'launch_game']);
  });

  it('keeps the console to 150 lines', async () => {
    const { ctl, core, state } = setup();
    await ctl.start();
    for (let i = 0; i < 200; i++) core.emit('game-log', `line ${i}`);
    expect(state().consoleLines).toHaveLength(150);
    expect(state().consoleLines[0]).toBe('line 50');
  });
});

describe('themes and panels', () => {
  it('changes the theme in a view transition unless motion is reduced, and saves it silently', async () => {
    const transitions: number[] = [];
    const { ctl, core, themes, state } = setup(
      {
        save_settings: () => {
          throw 'disk full';
        },
      },
      { startViewTransition: (change) => (transitions.push(1), change()) },
    );
    await ctl.start();
    ctl.cycleTheme(); // dark → system (light here)
    expect(transitions).toHaveLength(1);
    expect(themes.at(-1)).toBe('light');
    await settle();
    expect(state().toast).toBeNull();
    expect(core.calls.filter((c) => c.cmd === 'save_settings').at(-1)?.args.settings).toEqual({ ...stored, theme: 'system' });
  });

  it('lays a theme change over the settings of the moment the transition draws it', async () => {
    let draw!: () => void;
    const { ctl, core, state } = setup({}, { startViewTransition: (change) => (draw = change) });
    await ctl.start();
    ctl.changeTheme('light');
    ctl.updateSettings({ ramMb: 8192 }); // before the transition's callback runs
    draw();
    expect(state().settings).toEqual({ ...stored, theme: 'light', ramMb: 8192 });
    expect(core.calls.filter((c) => c.cmd === 'save_settings').at(-1)?.args.settings).toEqual({
      ...stored,
      theme: 'light',
      ramMb: 8192,
    });
  });

  it('changes the theme at once when the system asks for reduced motion', async () => {
    const transitions: number[] = [];
    const { ctl, themes } = setup({}, { reducedMotion: () => true, startViewTransition: () => transitions.push(1) });
    await ctl.start();
    ctl.changeTheme('light');
    expect(transitions).toEqual([]);
    expect(themes.at(-1)).toBe('light');
  });

  it('loads the visual packs each time the settings panel opens', async () => {
    const { ctl, core } = setup();
    await ctl.start();
    ctl.setActivePanel('settings');
    ctl.setActivePanel('main');
    ctl.setActivePanel('settings');
    expect(core.cmds().filter((c) => c === 'get_visual_packs_state')).toHaveLength(2);
  });
});
