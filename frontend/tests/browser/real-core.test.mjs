// The server card against the real core: a loopback status API and a loopback
// Minecraft server, first with the page on the headless host (the tray line
// followed), then in the real window under Xvfb in both themes.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { closeBrowser, shotsDir } from './harness.mjs';
import { makeHome, startLauncherApi, startPingServer } from './core-world.mjs';
import { FACE, skinTexture, startTextureServer } from './texture-server.mjs';
import { coreBuilt, openPageOnCore } from './real-core.mjs';

after(closeBrowser);
const run = promisify(execFile);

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
    home,
    close: async () => {
      await api.close();
      await ping.close();
      await textures.close();
      home.remove();
    },
  };
}

const LAUNCHER = fileURLToPath(new URL('../../../build/brindlemoor-launcher', import.meta.url));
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

const desktop = existsSync(LAUNCHER) && existsSync('/usr/bin/xvfb-run') && existsSync('/usr/bin/import') && existsSync('/usr/bin/xdotool');
for (const theme of ['light', 'dark']) {
  test(`the real window shows the filled server card, ${theme} theme`, { skip: !desktop && 'no desktop build or Xvfb' }, async () => {
    const w = await world(theme);
    mkdirSync(shotsDir, { recursive: true });
    const shot = `${shotsDir}window-server-${theme}.png`;
    try {
      // The window is shown, the session refreshed and the status polled within a few
      // seconds; then a click on the status pill opens the players drawer.
      const script =
        '"$0" --endpoints "$1" & pid=$!; sleep 7; xdotool mousemove 355 103 click 1 mousemove 430 720; sleep 1.5; ' +
        'import -window root -crop 440x740+0+0 "$2"; kill $pid; wait $pid; exit 0';
      await run(
        'xvfb-run',
        ['-a', '-s', '-screen 0 1280x1024x24', 'dbus-run-session', '--', 'sh', '-c', script, LAUNCHER, w.home.endpoints, shot],
        { env: w.home.env, timeout: 60_000 },
      );
      assert.ok(existsSync(shot), 'a screenshot of the window');
      assert.ok(w.api.statusCalls >= 1, 'the window asked for the status');
      assert.ok(w.ping.pongs >= 1, 'and the core measured the ping');
      // The shared texture's face is drawn in its chip; the other one is refused, its icon stays.
      assert.ok((await pixelsOf(shot, FACE)) >= 100, 'the shared skin face is on screen');
      assert.equal(await pixelsOf(shot, PRIVATE_FACE), 0, 'a texture without CORS is not drawn');
    } finally {
      await w.close();
    }
  });
}
