// The server card against the real core: a loopback status API and a loopback
// Minecraft server, first with the page on the headless host (the tray line
// followed), then in the real window under Xvfb in both themes.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { promisify } from 'node:util';
import { closeBrowser, shotsDir } from './harness.mjs';
import { makeHome, startLauncherApi, startPingServer } from './core-world.mjs';
import { FACE, skinTexture, startTextureServer } from './texture-server.mjs';
import { coreBuilt, desktopBuilt, openPageOnCore, openRealWindow } from './real-core.mjs';

after(closeBrowser);
const run = promisify(execFile);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The face colour of the texture served without the cross-origin permission.
const PRIVATE_FACE = [250, 140, 0, 255];

async function world(theme) {
  const ping = await startPingServer();
  const textures = await startTextureServer({ shared: skinTexture(32, 32), private: skinTexture(32, 32, PRIVATE_FACE) });
  const api = await startLauncherApi({
    online: true,
    host: '127.0.0.1',
    port: ping.port,
    playersOnline: 2,
    playersMax: 30,
    tps: 19.6,
    latencyMs: 99999, // the core measures its own
    playerSample: [
      { name: 'Steve_CT', tier: 'player', skinUrl: `${textures.base}/cors/shared.png` },
      { name: 'Alex', tier: 'admin', skinUrl: `${textures.base}/plain/private.png` },
    ],
    history24h: [0, 1, 3, 2, 4, 6, 5, 2].map((players, i) => ({ ts: Date.now() - (7 - i) * 3_600_000, players, tps: 19.5 })),
  });
  const home = makeHome(api.base, theme);
  return {
    ping,
    api,
    textures,
    home,
    close: async () => {
      await api.close();
      await ping.close();
      await textures.close();
      home.remove();
    },
  };
}

const trayLabels = (s) => s.lines.filter((l) => l.host === 'tray_item' && l.id === 'tray_status').map((l) => l.label);

test('through the headless host the card fills with a measured ping and the tray line follows', { skip: !coreBuilt() && 'no build of the core' }, async () => {
  const w = await world('light');
  const s = await openPageOnCore({ home: w.home.dir, endpointsFile: w.home.endpoints });
  try {
    await s.page.waitForSelector('.bm-status-pill__ping', { timeout: 20_000 });
    const ping = await s.page.textContent('.bm-status-pill__ping');
    const ms = Number(/^(\d+) мс$/.exec(ping)?.[1]);
    assert.ok(ms >= 1 && ms < 99999, `measured by the core: ${ping}`);
    assert.equal(await s.page.textContent('.bm-server-addr'), 'play.brindlemoor.example');
    assert.match(await s.page.textContent('.bm-status-pill'), /^2\/30/);
    assert.ok(w.ping.pongs >= 1, 'the core pinged the game server');
    const labels = trayLabels(s);
    assert.equal(labels[0], 'Clockthorne #1 · Офлайн', 'offline until the first answer');
    assert.equal(labels.at(-1), `Clockthorne #1 · 2/30 · ${ms} мс`);
    await s.page.click('.bm-status-pill');
    await s.page.waitForSelector('.bm-player-chip__tier--admin >> text=Admin');
  } finally {
    await s.close();
    await w.close();
  }
});

// How many pixels of the picture have exactly this colour.
async function pixelsOf(file, [r, g, b]) {
  const colour = `rgb(${r},${g},${b})`;
  const { stdout } = await run('convert', [file, '-alpha', 'off', '-fill', 'black', '+opaque', colour, '-fill', 'white', '-opaque', colour, '-format', '%[fx:int(mean*w*h+0.5)]', 'info:']);
  return Number(stdout.trim());
}

for (const theme of ['light', 'dark']) {
  test(`the real window shows the filled server card, ${theme} theme`, { skip: !desktopBuilt() && 'no desktop build or Xvfb' }, async () => {
    const w = await world(theme);
    mkdirSync(shotsDir, { recursive: true });
    const shot = `${shotsDir}window-server-${theme}.png`;
    const win = await openRealWindow({ env: w.home.env, args: ['--endpoints', w.home.endpoints] });
    try {
      // The session refreshed and the status polled: the measured ping is on the card.
      await win.waitUntil(`/^\\d+ мс$/.test(document.querySelector('.bm-status-pill__ping')?.textContent ?? '')`);
      await win.click(await win.boxOf('.bm-status-pill'), [430, 720]);
      // The drawer lists both players, the shared face drawn into its chip; the
      // other texture has been served (and refused by the page).
      await win.waitUntil(
        "[...document.querySelectorAll('.bm-player-chip')].some((c) => c.textContent.includes('Steve_CT') && c.querySelector('canvas')?.style.visibility === '')" +
          " && [...document.querySelectorAll('.bm-player-chip')].some((c) => c.textContent.includes('Alex'))",
      );
      for (const deadline = Date.now() + 30_000; !w.textures.served.includes('/plain/private.png'); await pause(100))
        assert.ok(Date.now() < deadline, 'the page asked for the private texture');
      await win.boxOf('.bm-players-drawer'); // the drawer's opening has ended
      // What the page drew reaches the screen a few frames later: read it back until the face shows.
      let face = 0;
      for (const deadline = Date.now() + 30_000; Date.now() < deadline; ) {
        await win.screenshot(shot, '440x740+0+0');
        if ((face = await pixelsOf(shot, FACE)) >= 100) break;
        await pause(200);
      }
      assert.ok(w.api.statusCalls >= 1, 'the window asked for the status');
      assert.ok(w.ping.pongs >= 1, 'and the core measured the ping');
      // The shared texture's face is drawn in its chip; the other one is refused, its icon stays.
      assert.ok(face >= 100, `the shared skin face is on screen (${face} pixels)`);
      assert.equal(await pixelsOf(shot, PRIVATE_FACE), 0, 'a texture without CORS is not drawn');
    } finally {
      await win.close();
      await w.close();
    }
  });
}
