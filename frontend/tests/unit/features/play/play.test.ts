import { describe, expect, it } from 'vitest';
import { appendConsole } from '../../../../src/features/play/logic';
import { session, settle, setup, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

describe('play area', () => {
  it('refreshes the session and launches with that very record', async () => {
    const fresh = { ...session, yggdrasilAccessToken: 'fresh', extraField: [1, 2] };
    const { ctl, core, state } = setup({ refresh_mc_session: fresh });
    await ctl.start();
    core.calls.length = 0;
    ctl.store.set({ consoleLines: ['old'], crashReport: { code: 1 } as never });
    const run = ctl.play.playGame();
    expect(state()).toMatchObject({ launchStarting: true, consoleLines: [], crashReport: null, launchProgress: { phase: 'Обновление сессии...', percent: 2 } });
    void ctl.play.playGame(); // busy
    await run;
    expect(core.work()).toEqual([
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
    await ctl.play.playGame();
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
    if (closed) await ctl.play.closeGame();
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
    await ctl.play.closeGame();
    core.emit('game-exit', 1);
    await settle();
    expect(state().crashReport).toBeNull();
    core.emit('game-exit', 1);
    await settle();
    expect(state().crashReport).not.toBeNull();
  });

  it('keeps the console to 150 lines', async () => {
    const { ctl, core, state } = setup();
    await ctl.start();
    for (let i = 0; i < 200; i++) core.emit('game-log', `line ${i}`);
    expect(state().consoleLines).toHaveLength(150);
    expect(state().consoleLines[0]).toBe('line 50');
  });
});

describe('console', () => {
  it('keeps at most 150 lines, dropping the oldest', () => {
    let lines: string[] = [];
    for (let i = 0; i < 149; i++) lines = appendConsole(lines, `l${i}`);
    lines = appendConsole(lines, 'l149', 'note');
    expect(lines).toHaveLength(150);
    expect(lines[0]).toBe('l1');
    expect(lines.at(-1)).toBe('note');
  });
});
