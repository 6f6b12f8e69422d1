// The core as the controller tests see it: replies per command (a value, a
// function, or a thrown text), every call recorded, events emitted at will;
// and a controller built over it with the browser services stood in.

import { afterEach, beforeEach, vi } from 'vitest';
import { createController, type ControllerDeps, type ControllerSlots } from '../../../src/app/controller';
import type { BridgeEvent, EventName } from '../../../src/core/commands';
import type { LauncherSettings } from '../../../src/core/records';
import { UI_DEFAULT_SETTINGS } from '../../../src/core/rootState';

export type Reply = unknown | ((args: Record<string, unknown>) => unknown);

/** Sent on every status and game change; most tests look only at the other calls. */
export const SYNC_COMMANDS: ReadonlySet<string> = new Set(['update_tray_status', 'sync_discord_presence']);

export function fakeCore(replies: Record<string, Reply> = {}) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const handlers = new Map<string, (event: BridgeEvent) => void>();
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    const reply = replies[cmd];
    return typeof reply === 'function' ? (reply as (a: Record<string, unknown>) => unknown)(args) : (reply ?? null);
  });
  const listen = async (event: string, handler: (event: BridgeEvent) => void) => {
    handlers.set(event, handler);
    return () => handlers.delete(event);
  };
  const emit = (event: EventName, payload: unknown) => handlers.get(event)?.({ event, payload } as BridgeEvent);
  const work = () => calls.filter((c) => !SYNC_COMMANDS.has(c.cmd));
  return {
    calls,
    replies,
    invoke,
    listen,
    emit,
    cmds: () => calls.map((c) => c.cmd),
    /** The calls other than the tray and presence synchronisation. */
    work,
    workCmds: () => work().map((c) => c.cmd),
    argsOf: (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
  };
}

export const stored: LauncherSettings = { ...UI_DEFAULT_SETTINGS, gameDir: '/games/bm', ramMb: 6144, theme: 'dark' };
export const launcherState = { settings: stored, hasTokens: true, appVersion: '1.0.16', systemRamMb: 16384, recommendedRamMb: 5120 };
export const session = { allowed: true, userId: 7, nickname: 'Steve_CT', yggdrasilAccessToken: 'tok' };

/** A controller over a fake core that answers the start-up with `launcherState` and `session`. */
export function setup(replies: Record<string, Reply> = {}, extra: Partial<ControllerDeps> = {}) {
  const core = fakeCore({ get_launcher_state: launcherState, refresh_mc_session: session, ...replies });
  const themes: string[] = [];
  const clipboard: string[] = [];
  const deps: ControllerDeps = {
    invoke: core.invoke as unknown as ControllerDeps['invoke'],
    listen: core.listen as unknown as ControllerDeps['listen'],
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
  const slots = {} satisfies ControllerSlots;
  const ctl = createController(deps, slots);
  return { ctl, core, themes, clipboard, slots, state: () => ctl.store.get() };
}

/** Lets every answer that is already due arrive (the tests run on fake timers). */
export const settle = () => vi.advanceTimersByTimeAsync(0);

/** Fake timers for each test of the file that calls it. */
export function useFakeTimers(): void {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });
}
