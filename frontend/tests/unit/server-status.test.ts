import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chartGeometry, chartPoints, hoverIndex, pillTps, tpsGrade } from '../../src/features/server-status/chart';
import { joinNotices, type JoinContext } from '../../src/features/server-status/notices';
import { createStatusPoller, startStatusSync, type SyncView } from '../../src/features/server-status/polling';
import { leaderboardToast, serverAddress, serverTitle } from '../../src/features/server-status/status';
import { presenceArgs, trayArgs } from '../../src/features/server-status/sync';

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
  type Call = [string, Record<string, unknown> | undefined];
  let calls: Call[];
  let view: SyncView;
  let listeners: Set<() => void>;
  let answers: unknown[];

  const set = (patch: Partial<SyncView>) => {
    view = { ...view, ...patch };
    for (const l of [...listeners]) l();
  };
  const deps = () => ({
    invoke: (cmd: string, args?: Record<string, unknown>) => {
      calls.push([cmd, args]);
      if (cmd !== 'get_server_status') return Promise.resolve(null);
      const next = answers.length > 1 ? answers.shift() : answers[0];
      // Every answer is a fresh object, as one parsed from the core's reply.
      return next instanceof Error ? Promise.reject(next.message) : Promise.resolve(structuredClone(next));
    },
    get: () => view,
    setStatus: (serverStatus: Record<string, unknown> | null) => set({ serverStatus }),
    subscribe: (l: () => void) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
  });
  const named = (cmd: string) => calls.filter(([c]) => c === cmd).map(([, a]) => a);

  beforeEach(() => {
    vi.useFakeTimers();
    calls = [];
    listeners = new Set();
    answers = [{ online: false }];
    view = { serverStatus: null, gameRunning: false, session: { nickname: 'Me' }, settings: { notifyPlayerJoin: true, discordRpc: true } };
  });
  afterEach(() => vi.useRealTimers());

  it('tells the tray "offline" at creation and after every poll, and polls every 15 s', async () => {
    const d = deps();
    const poll = createStatusPoller(d);
    const stop = startStatusSync(d, poll);
    expect(named('update_tray_status')).toEqual([
      { online: null, maxPlayers: null, latencyMs: null, serverOnline: false, gameRunning: false },
    ]);
    answers = [{ online: true, playersOnline: 4, playersMax: 30, latencyMs: 12 }];
    await poll();
    expect(named('update_tray_status')).toHaveLength(2);
    expect(named('update_tray_status')[1]).toEqual({ online: 4, maxPlayers: 30, latencyMs: 12, serverOnline: true, gameRunning: false });
    await vi.advanceTimersByTimeAsync(45_000);
    expect(named('get_server_status')).toHaveLength(4);
    expect(named('update_tray_status')).toHaveLength(5); // equal content, still told
    set({ gameRunning: true });
    expect(named('update_tray_status').at(-1)).toMatchObject({ gameRunning: true });
    answers = [new Error('Сервер статуса недоступен: x')];
    await vi.advanceTimersByTimeAsync(15_000);
    expect(view.serverStatus).toBeNull();
    expect(named('update_tray_status').at(-1)).toMatchObject({ serverOnline: false, online: null });
    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(named('get_server_status')).toHaveLength(5);
  });

  it('announces joins after the baseline, not while playing, and not later', async () => {
    const d = deps();
    const poll = createStatusPoller(d);
    const stop = startStatusSync(d, poll);
    const status = (...names: string[]) => ({ online: true, playersOnline: names.length, playersMax: 20, playerSample: names.map((name) => ({ name })) });
    answers = [status('Alex'), status('Alex', 'Bob'), status('Alex', 'Bob', 'Cid'), status('Alex', 'Bob', 'Cid'), status('Alex', 'Bob', 'Cid', 'Dee')];
    await poll(); // baseline
    await poll();
    expect(named('send_native_notification')).toEqual([{ title: 'Brindlemoor Clockthorne #1', body: 'На сервер зашёл Bob (2/20)' }]);
    set({ gameRunning: true });
    await poll(); // Cid joins while the game runs
    set({ gameRunning: false });
    await poll(); // and is not announced later
    await poll();
    expect(named('send_native_notification').map((a) => a?.body)).toEqual(['На сервер зашёл Bob (2/20)', 'На сервер зашёл Dee (4/20)']);
    stop();
  });

  it('clears the presence at start, sets it while playing every 30 s, and clears it at the end', async () => {
    const d = deps();
    const poll = createStatusPoller(d);
    const stop = startStatusSync(d, poll);
    expect(named('sync_discord_presence')).toEqual([{ active: false, nickname: 'Me', playersOnline: null, playersMax: null }]);
    await vi.advanceTimersByTimeAsync(60_000); // inactive: no repetition, equal values: no call
    expect(named('sync_discord_presence')).toHaveLength(1);
    set({ gameRunning: true });
    expect(named('sync_discord_presence')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(20_000);
    answers = [{ online: true, playersOnline: 7.5, playersMax: 20 }];
    await poll(); // a count that is no whole number goes out as null
    expect(named('sync_discord_presence').at(-1)).toEqual({ active: true, nickname: 'Me', playersOnline: null, playersMax: 20 });
    const afterChange = named('sync_discord_presence').length;
    await vi.advanceTimersByTimeAsync(29_000); // the change restarted the period
    expect(named('sync_discord_presence')).toHaveLength(afterChange);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(named('sync_discord_presence')).toHaveLength(afterChange + 1);
    set({ settings: { discordRpc: false } });
    expect(named('sync_discord_presence').at(-1)).toMatchObject({ active: false });
    const cleared = named('sync_discord_presence').length;
    await vi.advanceTimersByTimeAsync(90_000);
    expect(named('sync_discord_presence')).toHaveLength(cleared);
    stop();
  });
});
