import { describe, it, expect, beforeEach } from 'vitest';

type Posted = { id: number; cmd: string; args: Record<string, unknown> };
const posted: Posted[] = [];

// The bridge module reads window at import time: give it one first.
(globalThis as unknown as { window: unknown }).window = {
  webkit: { messageHandlers: { bridge: { postMessage: (t: string) => posted.push(JSON.parse(t)) } } },
};
const { invoke, listen } = await import('../../../src/core/bridge');
const receive = (m: unknown) => (globalThis as unknown as { window: Window }).window.__bmReceive!(JSON.stringify(m));

describe('bridge', () => {
  beforeEach(() => {
    posted.length = 0;
  });

  it('posts {id, cmd, args} and settles each call by its id', async () => {
    const a = invoke('get_launcher_state');
    const b = invoke('save_settings', { settings: { ramMb: 4096 } as never });
    expect(posted.map((p) => p.cmd)).toEqual(['get_launcher_state', 'save_settings']);
    expect(posted[1].args).toEqual({ settings: { ramMb: 4096 } });
    expect(posted[0].id).not.toEqual(posted[1].id);
    receive({ kind: 'reply', id: posted[1].id, ok: false, error: 'State lock poisoned' });
    receive({ kind: 'reply', id: posted[0].id, ok: true, value: { hasTokens: true } });
    await expect(a).resolves.toEqual({ hasTokens: true });
    await expect(b).rejects.toBe('State lock poisoned');
  });

  it.each([
    ['missing value', { ok: true }, null],
    ['null value', { ok: true, value: null }, null],
    ['number', { ok: true, value: 0 }, 0],
  ])('resolves a reply with %s', async (_name, reply, expected) => {
    const p = invoke('show_main_window');
    receive({ kind: 'reply', id: posted[0].id, ...reply });
    await expect(p).resolves.toEqual(expected);
  });

  it('ignores unknown ids and text that is not JSON', async () => {
    const p = invoke('is_game_running');
    (globalThis as unknown as { window: Window }).window.__bmReceive!('not json');
    receive({ kind: 'reply', id: 999999, ok: true, value: 1 });
    receive({ kind: 'reply', id: posted[0].id, ok: true, value: { running: false, pid: null } });
    await expect(p).resolves.toEqual({ running: false, pid: null });
  });

  it('delivers events to their listeners until unlistened', async () => {
    const seen: unknown[] = [];
    const un = await listen('game-exit', (e) => seen.push([e.event, e.payload]));
    await listen('game-log', () => seen.push('wrong'));
    receive({ kind: 'event', event: 'game-exit', payload: 1 });
    un();
    receive({ kind: 'event', event: 'game-exit', payload: 2 });
    expect(seen).toEqual([['game-exit', 1]]);
  });
});
