import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, playerSession } from './fixtures.mjs';
import { FACE, HAT, skinTexture, startTextureServer } from './texture-server.mjs';

after(closeBrowser);

const HOUR = 3_600_000;
const callsOf = async (s, cmd) => (await s.calls()).filter((c) => c.cmd === cmd);

function richStatus(now = Date.now()) {
  const counts = [2, 1, 1, 0, 0, 0, 1, 2, 3, 4, 6, 8, 9, 7, 6, 8, 10, 12, 11, 9, 7, 5, 4, 3];
  return {
    online: true,
    serverName: 'Brindlemoor Clockthorne #1',
    playersOnline: 3,
    playersMax: 30,
    latencyMs: 12,
    tps: 19.2,
    history24h: counts.map((players, i) => ({ ts: now - (23 - i) * HOUR, players, tps: i === 5 ? 14.2 : 19.6 })),
    playerSample: [
      { id: 'p1', name: 'Steve_CT', tier: 'player' },
      { id: 'p2', name: 'Alex', tier: 'admin' },
      { id: 'p3', name: 'Notch', tier: 'premium' },
      { id: 'p4', name: 'Herobrine', tier: 'moderator' },
    ],
    leaderboard: Array.from({ length: 7 }, (_, i) => ({
      id: `l${i}`,
      name: `Player${i + 1}`,
      online: i === 1,
      playtimeSeconds: [360000, 7260, 3600, 600, 59, 0, 10][i],
      ...(i === 0 ? { favoriteActivity: 'Шахтёр', blocksMined: 12000, distanceKm: 41.5, mobKills: 300, deaths: 4 } : {}),
    })),
    warps: Array.from({ length: 8 }, (_, i) => ({
      name: `warp${i + 1}`,
      description: i === 1 ? '' : `Описание ${i + 1}`,
      ownerName: `Owner${i + 1}`,
      ...(i === 0 ? { mapUrl: 'https://map.example/#warp1' } : {}),
    })),
    events: Array.from({ length: 6 }, (_, i) => ({ id: `e${i}`, actorName: `Actor${i + 1}`, title: 'построил маяк', ts: now - i * 60_000 })),
  };
}

const dashboard = (status, theme = 'light') => ({
  get_launcher_state: { value: launcherState({}, { theme }) },
  refresh_mc_session: { value: { ...playerSession, serverPort: 25566 } },
  get_server_status: { value: status },
  is_game_running: { value: { running: false, pid: null } },
});

async function chartBox(s) {
  const chart = s.page.locator('.bm-monitor__chart');
  await chart.scrollIntoViewIfNeeded();
  return chart.boundingBox();
}
const count = (s, selector) => s.page.$$eval(selector, (els) => els.length);
const texts = (s, selector) => s.page.$$eval(selector, (els) => els.map((e) => e.textContent));

for (const theme of ['light', 'dark']) {
  test(`the server card with its drawer capped at 5 · 6 · 4, ${theme} theme`, async () => {
    const s = await openPage({ replies: dashboard(richStatus(), theme), colorScheme: theme });
    try {
      await s.page.waitForSelector('.bm-status-pill--clickable');
      assert.equal(await s.page.textContent('.bm-server-title'), 'Brindlemoor Clockthorne #1');
      assert.equal(await s.page.textContent('.bm-server-addr'), 'play.brindlemoor.example:25566');
      assert.equal(await s.page.textContent('.bm-status-pill'), '3/3012 мс');
      assert.equal(await s.page.textContent('.bm-status-pill__ping'), '12 мс');
      assert.equal(await s.page.getAttribute('.bm-status-pill', 'title'), 'Показать игроков онлайн');
      assert.deepEqual(await texts(s, '.bm-tag'), ['1.7.10', 'IC2', 'GraviSuite', 'Thaumcraft 4', 'Forbidden Magic', 'AE2 + Stuff', 'Botania', 'Ender IO', 'Extra Utilities']);
      assert.equal(await s.page.textContent('.bm-monitor__label'), 'Онлайн за 24ч · пик 12');
      assert.equal(await s.page.textContent('.bm-tps-pill'), '19.2 TPS');
      assert.match(await s.page.getAttribute('.bm-tps-pill', 'class'), /bm-tps-pill--good/);
      await s.page.waitForTimeout(600);
      await s.screenshot(`server-card-${theme}`);

      await s.page.click('.bm-status-pill');
      await s.page.waitForSelector('.bm-players-drawer');
      assert.deepEqual(await texts(s, '.bm-player-chip__name'), ['Steve_CT', 'Alex', 'Notch', 'Herobrine']);
      assert.deepEqual(await texts(s, '.bm-player-chip__tier'), ['Admin', 'Premium', 'moderator']);
      assert.equal(await count(s, '.bm-leaderboard__row'), 5);
      assert.deepEqual(await texts(s, '.bm-leaderboard__rank'), ['#1', '#2', '#3', '#4', '#5']);
      assert.deepEqual(await texts(s, '.bm-leaderboard__time'), ['100 ч', '2 ч 1 мин', '1 ч', '10 мин', '< 1 мин']);
      assert.equal(await count(s, '.bm-leaderboard__online'), 1);
      assert.equal(await count(s, '.bm-warp-row'), 6);
      assert.deepEqual((await texts(s, '.bm-warp-row__meta')).slice(0, 3), ['Описание 1', 'Owner2', 'Описание 3']);
      assert.equal(await count(s, '.bm-event-mini'), 4);
      assert.equal(await s.page.textContent('.bm-event-mini__time'), 'только что');
      await s.page.waitForTimeout(500);
      await s.screenshot(`server-drawer-${theme}`);

      await s.page.click('.bm-leaderboard__row >> nth=0');
      await s.page.waitForSelector('.bm-toast >> text=Player1 (Шахтёр): 12000 блоков · 41.5 км · 300 мобов · 4 смертей');
      await s.page.click('.bm-leaderboard__row >> nth=2');
      await s.page.waitForSelector('.bm-toast >> text=Player3 (Игрок): 0 блоков · 0 км · 0 мобов · 0 смертей');

      await s.page.click('.bm-warp-row__cmd >> nth=0');
      await s.page.waitForSelector('.bm-toast--success >> text=Скопировано: /warp warp1');
      assert.equal((await callsOf(s, '(clipboard)')).at(-1).args.text, '/warp warp1');
      await s.page.click('.bm-warp-row__map >> nth=0');
      await s.page.click('.bm-warp-row__map >> nth=1');
      await s.page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === 'open_external_url').length === 2);
      assert.deepEqual((await callsOf(s, 'open_external_url')).map((c) => c.args.url), ['https://map.example/#warp1', 'https://brindlemoor.example/map/']);

      // Hovering the sixth hour shows its time, its count and its TPS grade.
      const box = await chartBox(s);
      await s.page.mouse.move(box.x + (5 / 23) * box.width, box.y + box.height / 2);
      await s.page.waitForSelector('.bm-monitor__chart line', { state: 'attached' });
      assert.match(await s.page.textContent('.bm-monitor__label'), /^\d\d:\d\d · 0 игр\.$/);
      assert.equal(await s.page.textContent('.bm-tps-pill'), '14.2 TPS');
      assert.match(await s.page.getAttribute('.bm-tps-pill', 'class'), /bm-tps-pill--bad/);
      await s.page.mouse.move(box.x + box.width / 2, box.y - 40);
      await s.page.waitForSelector('.bm-monitor__chart line', { state: 'detached' });
      assert.equal(await s.page.textContent('.bm-monitor__label'), 'Онлайн за 24ч · пик 12');

      await s.page.click('.bm-status-pill');
      await s.page.waitForSelector('.bm-players-drawer', { state: 'detached' });
      assert.deepEqual(await s.violations(), []);
    } finally {
      await s.close();
    }
  });
}

test('an online server without a sample says so and still shows the other sections', async () => {
  const { playerSample, ...status } = richStatus();
  void playerSample;
  const s = await openPage({ replies: dashboard({ ...status, history24h: undefined, tps: undefined }) });
  try {
    await s.page.click('.bm-status-pill--clickable');
    await s.page.waitForSelector('.bm-players-empty >> text=Сейчас на сервере никого нет');
    assert.equal(await count(s, '.bm-leaderboard__row'), 5);
    assert.equal(await count(s, '.bm-warp-row'), 6);
    assert.equal(await count(s, '.bm-event-mini'), 4);
    // No history and no TPS: a flat made-up line and no pill until a point is hovered.
    assert.equal(await s.page.getAttribute('.bm-monitor__line', 'd'), 'M2.0,12.5 L278.0,12.5');
    assert.equal(await count(s, '.bm-tps-pill'), 0);
    const box = await chartBox(s);
    await s.page.mouse.move(box.x + box.width - 2, box.y + 20);
    await s.page.waitForSelector('.bm-tps-pill--good >> text=20.0 TPS');
  } finally {
    await s.close();
  }
});

test('going offline closes the drawer and hides the chart; back online they return by themselves', async () => {
  const s = await openPage({
    replies: dashboard(richStatus()),
    beforeLoad: (page) => page.clock.install(),
  });
  try {
    await s.page.clock.runFor(2000);
    await s.page.click('.bm-status-pill--clickable');
    await s.page.clock.runFor(500);
    await s.page.waitForSelector('.bm-players-drawer');
    // The clock flows again for the animations; the polls are jumped to.
    await s.page.clock.resume();
    await s.setReply('get_server_status', { error: 'Сервер статуса недоступен: timeout' });
    await s.page.clock.runFor(15_000);
    await s.page.waitForSelector('.bm-status-pill:disabled >> text=Офлайн');
    await s.page.waitForSelector('.bm-players-drawer', { state: 'detached' });
    assert.equal(await count(s, '.bm-players-drawer'), 0);
    assert.equal(await count(s, '.bm-monitor'), 0);
    assert.equal(await count(s, '.bm-dot--online'), 0);
    assert.equal(await s.page.getAttribute('.bm-status-pill', 'title'), null);
    const tray = (await callsOf(s, 'update_tray_status')).at(-1).args;
    assert.deepEqual(tray, { online: null, maxPlayers: null, latencyMs: null, serverOnline: false, gameRunning: false });

    await s.setReply('get_server_status', { value: { online: true, playersOnline: 1, playersMax: 30 } });
    await s.page.clock.runFor(15_000);
    await s.page.waitForSelector('.bm-players-drawer');
    assert.equal(await s.page.textContent('.bm-status-pill'), '1/30');
    assert.equal(await count(s, '.bm-monitor'), 1);
    assert.deepEqual((await callsOf(s, 'update_tray_status')).at(-1).args, { online: 1, maxPlayers: 30, latencyMs: null, serverOnline: true, gameRunning: false });
  } finally {
    await s.close();
  }
});

test('SkinAvatar draws the face and hat layer of a shared texture and keeps the icon without CORS', async () => {
  const textures = await startTextureServer({ wide: skinTexture(64, 32), narrow: skinTexture(32, 32) });
  const status = {
    online: true,
    playersOnline: 3,
    playersMax: 30,
    playerSample: [
      { name: 'Wide', skinUrl: `${textures.base}/cors/wide.png` },
      { name: 'Narrow', skinUrl: `${textures.base}/cors/narrow.png` },
      { name: 'Private', skinUrl: `${textures.base}/plain/wide.png` },
      { name: 'Missing', skinUrl: `${textures.base}/cors/none.png` },
    ],
  };
  const s = await openPage({ replies: dashboard(status) });
  try {
    await s.page.click('.bm-status-pill--clickable');
    await s.page.waitForSelector('.bm-player-chip');
    await s.page.waitForFunction(() => document.querySelectorAll('.bm-player-chip canvas[style*="hidden"]').length === 2);
    await s.page.waitForTimeout(300);
    const chips = await s.page.$$eval('.bm-player-chip', (els) =>
      els.map((chip) => {
        const canvas = chip.querySelector('canvas');
        const shown = !!canvas && canvas.style.visibility !== 'hidden';
        const pixel = (x, y) => (shown ? [...canvas.getContext('2d').getImageData(x, y, 1, 1).data] : null);
        return { shown, icon: !!chip.querySelector('svg'), topLeft: pixel(2, 2), bottomRight: pixel(29, 29) };
      }),
    );
    // Wide: the hat mark covers the face's top-left quarter; its clear rest lets the face through.
    assert.deepEqual(chips[0], { shown: true, icon: false, topLeft: HAT, bottomRight: FACE });
    // Narrow: the face only.
    assert.deepEqual(chips[1], { shown: true, icon: false, topLeft: FACE, bottomRight: FACE });
    // No cross-origin permission, or no texture at all: the user icon stays.
    assert.deepEqual(chips[2], { shown: false, icon: true, topLeft: null, bottomRight: null });
    assert.deepEqual(chips[3], { shown: false, icon: true, topLeft: null, bottomRight: null });
    await s.screenshot('server-avatars');
    assert.deepEqual(await s.violations(), []);
  } finally {
    await s.close();
    await textures.close();
  }
});
