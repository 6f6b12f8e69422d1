import { describe, expect, it, vi } from 'vitest';
import { chartGeometry, chartPoints, hoverIndex, pillTps, tpsGrade } from '../../../../src/features/server/chart';
import { joinNotices, type JoinContext } from '../../../../src/features/server/notices';
import { leaderboardToast, serverAddress, serverTitle } from '../../../../src/features/server/logic';
import { presenceArgs, trayArgs } from '../../../../src/features/server/sync';
import { settle, setup, useFakeTimers, type Reply } from '../../support/fakeCore';

describe('address and title', () => {
  it.each([
    [{ serverHost: 'mc.example', serverPort: 25565 }, 'mc.example'],
    [{ serverHost: 'mc.example' }, 'mc.example'],
    [{ serverHost: 'mc.example', serverPort: null }, 'mc.example'],
    [{ serverHost: 'mc.example', serverPort: 25566 }, 'mc.example:25566'],
    [{ serverPort: 25566 }, 'default.example:25566'],
    [{ serverHost: null }, 'default.example'],
    [null, 'default.example'],
  ])('session %j shows %s', (session, text) => {
    expect(serverAddress(session, 'default.example')).toBe(text);
  });

  it.each([
    [{ serverName: 'Статус' }, { serverName: 'Сессия' }, 'Статус'],
    [{ serverName: null }, { serverName: 'Сессия' }, 'Сессия'],
    [null, { serverName: 'Сессия' }, 'Сессия'],
    [{}, {}, 'Brindlemoor Clockthorne #1'],
    [{ serverName: { odd: 1 } }, null, 'Brindlemoor Clockthorne #1'],
  ])('title of %j and %j is %s', (status, session, text) => {
    expect(serverTitle(status, session)).toBe(text);
  });

  it('fills the statistics toast, 0 for what is missing', () => {
    expect(leaderboardToast({ name: 'Alex' })).toBe('Alex (Игрок): 0 блоков · 0 км · 0 мобов · 0 смертей');
    expect(
      leaderboardToast({ name: 'Bo', favoriteActivity: 'Шахтёр', blocksMined: 12, distanceKm: 3.5, mobKills: null, deaths: 2 }),
    ).toBe('Bo (Шахтёр): 12 блоков · 3.5 км · 0 мобов · 2 смертей');
    expect(leaderboardToast({ name: 'C', favoriteActivity: '' })).toContain('C (Игрок)');
  });
});

describe('online chart', () => {
  const now = 10_000_000;

  it('draws a flat line over 30 minutes without history', () => {
    const points = chartPoints(undefined, 3, 19.2, now);
    expect(points.map((p) => p.ts)).toEqual([now - 1_800_000, now]);
    const g = chartGeometry(points);
    expect(g.peak).toBe(3);
    expect(g.line).toBe('M2.0,12.5 L278.0,12.5');
    expect(g.area).toBe('M2.0,12.5 L278.0,12.5 L278.0,40.0 L2.0,40.0 Z');
    expect(pillTps(undefined, 19.2)).toBe(19.2);
  });

  it('makes two points five minutes apart of a single one', () => {
    const points = chartPoints([{ ts: 1_000_000, players: 0, tps: 20 }], 9, 9, now);
    expect(points).toEqual([
      { ts: 700_000, players: 0, tps: 20 },
      { ts: 1_000_000, players: 0, tps: 20 },
    ]);
    const g = chartGeometry(points);
    expect(g.peak).toBe(0);
    expect(g.coords.map((c) => c.y)).toEqual([35, 35]); // scale top 4, nobody online
  });

  it('spaces points by position and scales by the peak', () => {
    const history = [
      { ts: 1, players: 0 },
      { ts: 2, players: 'x' },
      { ts: 50, players: 9 },
      { ts: 51, players: 4.5 },
      { ts: 99, players: -3 },
    ];
    const g = chartGeometry(chartPoints(history, 0, 0, now));
    expect(g.peak).toBe(9);
    expect(g.coords.map((c) => c.x)).toEqual([2, 71, 140, 209, 278]);
    expect(g.coords.map((c) => c.y)).toEqual([35, 35, 8, 21.5, 35]); // top 10; below 0 clamps
  });

  it('made-up points carry 0 players and 20 TPS when the current values are missing', () => {
    const points = chartPoints('nope', null, undefined, now);
    expect(points.map((p) => [p.players, p.tps])).toEqual([[0, 20], [0, 20]]);
    expect(pillTps(undefined, undefined)).toBeNull();
    expect(pillTps(points[1], undefined)).toBe(20);
  });

  it.each([
    [20, 'good'],
    [18.5, 'good'],
    [18.49, 'warn'],
    [15, 'warn'],
    [14.99, 'bad'],
    [0, 'bad'],
  ])('TPS %s is %s', (tps, grade) => {
    expect(tpsGrade(tps)).toBe(grade);
  });

  it.each([
    [100, 0],
    [150, 2], // the middle of five points
    [199, 4],
    [300, 4], // right of the box clamps
    [-20, 0],
  ])('pointer at %s hovers point %s', (x, index) => {
    expect(hoverIndex(x, { left: 100, width: 100 }, 5)).toBe(index);
  });

  it('a box without width hovers nothing', () => {
    expect(hoverIndex(10, { left: 0, width: 0 }, 5)).toBeUndefined();
  });
});

describe('tray and presence values', () => {
  it.each([
    [{ online: true, playersOnline: 3, playersMax: 30, latencyMs: 42 }, false, [3, 30, 42, true, false]],
    [{ online: 'yes', playersOnline: 3.5, playersMax: -1, latencyMs: '42' }, true, [null, null, null, false, true]],
    [{ online: true, playersOnline: 2 ** 32, playersMax: 2 ** 32 - 1, latencyMs: 2 ** 53 }, false, [null, 2 ** 32 - 1, null, true, false]],
    [null, false, [null, null, null, false, false]],
  ])('status %j, game %s', (status, game, [online, max, latency, serverOnline, gameRunning]) => {
    expect(trayArgs(status, game)).toEqual({ online, maxPlayers: max, latencyMs: latency, serverOnline, gameRunning });
  });

  it.each([
    [true, true, true],
    [true, undefined, true],
    [true, false, false],
    [false, true, false],
  ])('game %s with discordRpc %s is active %s', (game, rpc, active) => {
    expect(presenceArgs({ playersOnline: 1.5, playersMax: 20 }, game, rpc, 'Steve')).toEqual({
      active,
      nickname: 'Steve',
      playersOnline: null,
      playersMax: 20,
    });
  });
});

describe('join notices', () => {
  const ctx = (over: Partial<JoinContext> = {}): JoinContext => ({
    knownPlayers: new Set(['alex']),
    notifyPlayerJoin: true,
    gameRunning: false,
    nickname: 'Me',
    ...over,
  });
  const sample = (...names: string[]) => names.map((name) => ({ name }));

  it.each([
    ['the first sample only sets the baseline', { online: true, playerSample: sample('Bob') }, { knownPlayers: null }, null],
    ['one joined player', { online: true, playersOnline: 2, playersMax: 20, playerSample: sample('Alex', 'Bob') }, {}, 'На сервер зашёл Bob (2/20)'],
    ['a change of letter case is no join', { online: true, playerSample: sample('ALEX') }, {}, null],
    ['the own nickname is never announced', { online: true, playerSample: sample('Alex', 'me') }, {}, null],
    ['four joined, three named', { online: true, playersOnline: 5, playersMax: 40, playerSample: sample('Alex', 'A', 'B', 'C', 'D') }, {}, 'На сервер зашли A, B, C (5/40)'],
    ['without playersMax the maximum is 30', { online: true, playersOnline: 2, playerSample: sample('Alex', 'Bob') }, {}, 'На сервер зашёл Bob (2/30)'],
    ['without playersOnline the names are counted', { online: true, playerSample: [...sample('Alex', 'Bob', ''), { x: 1 }, { name: 7 }] }, {}, 'На сервер зашёл Bob (2/30)'],
    ['nothing while the game runs', { online: true, playerSample: sample('Bob') }, { gameRunning: true }, null],
    ['nothing while notices are off', { online: true, playerSample: sample('Bob') }, { notifyPlayerJoin: false }, null],
    ['a missing setting counts as on', { online: true, playerSample: sample('Bob') }, { notifyPlayerJoin: undefined }, 'На сервер зашёл Bob (1/30)'],
  ])('%s', (_name, status, over, body) => {
    const outcome = joinNotices(status as Record<string, unknown>, ctx(over as Partial<JoinContext>));
    expect(outcome.notice?.body ?? null).toBe(body);
    if (body) expect(outcome.notice?.title).toBe('Brindlemoor Clockthorne #1');
  });

  it('keeps the baseline for offline answers and answers without a sample', () => {
    const known = new Set(['alex']);
    for (const status of [{ online: false, playerSample: sample('Bob') }, { online: true }, { online: 1, playerSample: [] }]) {
      expect(joinNotices(status, ctx({ knownPlayers: known })).knownPlayers).toBe(known);
    }
    expect([...joinNotices({ online: true, playerSample: sample('Bob', 'ALEX') }, ctx()).knownPlayers!]).toEqual(['bob', 'alex']);
  });
});

describe('polling and synchronisation', () => {
  useFakeTimers();

  // The status answers in turn, the last one repeating; an Error is a failed poll.
  let playing = false;
  function withStatus(...answers: unknown[]): Record<string, Reply> {
    let i = 0;
    playing = false;
    return {
      is_game_running: () => ({ running: playing, pid: null }),
      get_server_status: () => {
        const next = answers[Math.min(i++, answers.length - 1)];
        if (next instanceof Error) throw next.message;
        return structuredClone(next); // a fresh object, as parsed from each reply
      },
    };
  }
  const setGame = (ctl: { store: { set(p: { gameRunning: boolean }): void } }, running: boolean) => {
    playing = running;
    ctl.store.set({ gameRunning: running });
  };
  const players = (...names: string[]) => ({
    online: true,
    playersOnline: names.length,
    playersMax: 20,
    playerSample: names.map((name) => ({ name })),
  });

  it('tells the tray "offline" before the first answer, after every poll and on every game change', async () => {
    const { ctl, core } = setup(withStatus({ online: true, playersOnline: 4, playersMax: 30, latencyMs: 12 }, new Error('Сервер статуса недоступен: x')));
    const started = ctl.start();
    expect(core.argsOf('update_tray_status')[0]).toEqual({ online: null, maxPlayers: null, latencyMs: null, serverOnline: false, gameRunning: false });
    await started;
    await settle();
    expect(core.argsOf('update_tray_status').at(-1)).toEqual({ online: 4, maxPlayers: 30, latencyMs: 12, serverOnline: true, gameRunning: false });
    const afterFirst = core.argsOf('update_tray_status').length;
    setGame(ctl, true);
    expect(core.argsOf('update_tray_status').at(-1)).toMatchObject({ gameRunning: true, serverOnline: true });
    await vi.advanceTimersByTimeAsync(15_000);
    expect(core.argsOf('get_server_status')).toHaveLength(2);
    expect(ctl.store.get().serverStatus).toBeNull();
    expect(core.argsOf('update_tray_status').at(-1)).toMatchObject({ serverOnline: false, online: null, gameRunning: true });
    expect(core.argsOf('update_tray_status')).toHaveLength(afterFirst + 2);
    ctl.dispose();
  });

  it('tells the tray after each poll even when nothing changed', async () => {
    const { ctl, core } = setup(withStatus({ online: false }));
    await ctl.start();
    await settle();
    const before = core.argsOf('update_tray_status').length;
    await vi.advanceTimersByTimeAsync(45_000);
    expect(core.argsOf('update_tray_status')).toHaveLength(before + 3);
    ctl.dispose();
  });

  it('announces joins after the baseline, never the own nickname, not while playing and not later', async () => {
    const { ctl, core } = setup(
      withStatus(
        players('Alex', 'Steve_CT'),
        players('Alex', 'Steve_CT', 'Bob'),
        players('alex', 'Steve_CT', 'Bob', 'Cid'),
        players('alex', 'Steve_CT', 'Bob', 'Cid'),
        players('Alex', 'Steve_CT', 'Bob', 'Cid', 'Dee', 'Eve', 'Fay', 'Gus'),
      ),
    );
    await ctl.start(); // the baseline
    await settle();
    expect(core.argsOf('send_native_notification')).toEqual([]);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(core.argsOf('send_native_notification')).toEqual([{ title: 'Brindlemoor Clockthorne #1', body: 'На сервер зашёл Bob (3/20)' }]);
    setGame(ctl, true);
    await vi.advanceTimersByTimeAsync(15_000); // Cid joins while the game runs
    setGame(ctl, false);
    await vi.advanceTimersByTimeAsync(15_000); // and is not announced later
    await vi.advanceTimersByTimeAsync(15_000);
    expect(core.argsOf('send_native_notification').map((a) => a.body)).toEqual([
      'На сервер зашёл Bob (3/20)',
      'На сервер зашли Dee, Eve, Fay (8/20)',
    ]);
    ctl.dispose();
  });

  it('sends no notice while notices are off, and keeps the baseline through offline answers', async () => {
    const { ctl, core } = setup(withStatus(players('Alex'), { online: false }, players('Alex', 'Bob'), players('Alex', 'Bob', 'Cid')));
    await ctl.start();
    await settle();
    await vi.advanceTimersByTimeAsync(15_000); // offline: the baseline stays
    ctl.store.set({ settings: { ...ctl.store.get().settings, notifyPlayerJoin: false } });
    await vi.advanceTimersByTimeAsync(15_000); // Bob, unannounced
    ctl.store.set({ settings: { ...ctl.store.get().settings, notifyPlayerJoin: true } });
    await vi.advanceTimersByTimeAsync(15_000);
    expect(core.argsOf('send_native_notification').map((a) => a.body)).toEqual(['На сервер зашёл Cid (3/20)']);
    ctl.dispose();
  });

  it('clears the presence at start, sets it while playing every 30 s, and clears it at the end', async () => {
    const { ctl, core } = setup(withStatus({ online: true, playersOnline: 7.5, playersMax: 20 }));
    const presence = () => core.argsOf('sync_discord_presence');
    const started = ctl.start();
    expect(presence()).toEqual([{ active: false, nickname: null, playersOnline: null, playersMax: null }]);
    await started;
    await settle();
    // The session's nickname and the status's maximum arrived; the odd count goes out as null.
    expect(presence().at(-1)).toEqual({ active: false, nickname: 'Steve_CT', playersOnline: null, playersMax: 20 });
    const idle = presence().length;
    await vi.advanceTimersByTimeAsync(90_000); // inactive, equal values: no call
    expect(presence()).toHaveLength(idle);
    setGame(ctl, true);
    expect(presence().at(-1)).toMatchObject({ active: true });
    await vi.advanceTimersByTimeAsync(29_999);
    expect(presence()).toHaveLength(idle + 1);
    await vi.advanceTimersByTimeAsync(1);
    expect(presence()).toHaveLength(idle + 2);
    ctl.store.set({ settings: { ...ctl.store.get().settings, discordRpc: false } });
    expect(presence().at(-1)).toMatchObject({ active: false });
    const cleared = presence().length;
    await vi.advanceTimersByTimeAsync(90_000);
    expect(presence()).toHaveLength(cleared);
    ctl.dispose();
  });

  it('restarts the 30 s period on a change of the values', async () => {
    const { ctl, core } = setup(withStatus({ online: true, playersOnline: 1, playersMax: 20 }, { online: true, playersOnline: 2, playersMax: 20 }));
    await ctl.start();
    await settle();
    setGame(ctl, true);
    const presence = () => core.argsOf('sync_discord_presence');
    await vi.advanceTimersByTimeAsync(15_000); // the poll brings a new count
    expect(presence().at(-1)).toMatchObject({ active: true, playersOnline: 2 });
    const changed = presence().length;
    await vi.advanceTimersByTimeAsync(29_000);
    expect(presence()).toHaveLength(changed);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(presence()).toHaveLength(changed + 1);
    ctl.dispose();
  });
});

describe('card actions', () => {
  useFakeTimers();

  it('copies a warp command without waiting, and says so even when the clipboard fails', async () => {
    const { ctl, clipboard } = setup();
    ctl.server.copyWarpCommand('spawn');
    expect(ctl.store.get().toast).toMatchObject({ message: 'Скопировано: /warp spawn', variant: 'success' });
    await settle();
    expect(clipboard).toEqual(['/warp spawn']);
    const failing = setup({}, { clipboardWrite: () => Promise.reject(new Error('denied')) });
    failing.ctl.server.copyWarpCommand('farm');
    await settle();
    expect(failing.ctl.store.get().toast).toMatchObject({ message: 'Скопировано: /warp farm', variant: 'success' });
  });

  it('opens the warp map, or the site map without an address, and ignores a failure', async () => {
    const { ctl, core } = setup({ open_external_url: () => { throw 'Не удалось открыть ссылку'; } });
    ctl.server.openWarpMap('https://map.example/#spawn');
    ctl.server.openWarpMap('');
    ctl.server.openWarpMap(undefined);
    await settle();
    expect(core.argsOf('open_external_url')).toEqual([
      { url: 'https://map.example/#spawn' },
      { url: 'https://brindlemoor.example/map/' },
      { url: 'https://brindlemoor.example/map/' },
    ]);
    expect(ctl.store.get().toast).toBeNull();
  });

  it('shows a leaderboard entry as an info toast and flips the drawer', () => {
    const { ctl } = setup();
    ctl.server.showLeaderboardEntry({ name: 'Alex' });
    expect(ctl.store.get().toast).toMatchObject({ message: 'Alex (Игрок): 0 блоков · 0 км · 0 мобов · 0 смертей', variant: 'info' });
    ctl.server.togglePlayersDrawer();
    expect(ctl.store.get().playersDrawerOpen).toBe(true);
    ctl.server.togglePlayersDrawer();
    expect(ctl.store.get().playersDrawerOpen).toBe(false);
  });
});
