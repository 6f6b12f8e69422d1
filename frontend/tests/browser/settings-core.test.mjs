// The settings panel against the real core: every setting saved into state.json,
// a preset, a pack, a repair and the cloud backup and restore against the
// loopback launcher API, update checks against a loopback feed, and the sign-out.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { closeBrowser } from './harness.mjs';
import { fakeGameWeb } from './fake-game-web.mjs';
import { startFakeServices } from './fake-services.mjs';
import { coreBuilt, openPlayerPage, storedSettings } from './real-core.mjs';
import { releaseSigner, startReleaseServer } from './release-feed.mjs';

after(closeBrowser);

const skip = !coreBuilt() && 'build the core first (bash scripts/build.sh)';
const signedIn = { accessToken: 'stored-access', refreshToken: null, accessExpiresAt: Math.floor(Date.now() / 1000) + 86_400 };
const FAITHFUL = 'resourcepacks/RorEvidar-Faithful-x32-1.7.10.zip';
const WAYPOINT = 'journeymap/data/mp/Clockthorne/waypoints/home.json';

function write(file, text) {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, text);
}

/** Waits until the state file the core wrote satisfies `check`. */
async function stored(s, check, what) {
  const until = Date.now() + 10_000;
  for (;;) {
    let state = null;
    try {
      state = s.storedState();
    } catch {
      // between the core's write and rename there may be no file for a moment
    }
    if (state && check(state)) return state;
    if (Date.now() > until) assert.fail(`state.json never showed ${what}: ${JSON.stringify(state?.settings)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const toast = (s, variant, text) => s.page.waitForSelector(`.bm-toast--${variant} >> text=${text}`);

async function shoot(s, name) {
  // The whole panel in one picture.
  await s.page.setViewportSize({ width: 440, height: 2300 });
  await s.page.waitForTimeout(400);
  await s.screenshot(name);
  await s.page.setViewportSize({ width: 440, height: 740 });
}

test('the player changes every setting, applies a preset and a pack, repairs, backs up, restores, checks for updates and signs out', { skip }, async () => {
  const web = fakeGameWeb();
  web.addOptionalMod('optifine', true);
  web.addModFile('mods/core.jar', 'core mod');
  web.addModFile('mods/damaged.jar', 'the real jar');
  web.serve(FAITHFUL, 'PK\x03\x04' + 'r'.repeat(4996)); // a pack must be a ZIP archive
  const services = await startFakeServices({ nickname: 'Steve_CT', extra: web.handle });
  const feed = await startReleaseServer();
  const home = mkdtempSync(path.join(tmpdir(), 'bm-settings-'));
  const game = path.join(home, 'game');
  const s = await openPlayerPage({
    home,
    services: services.base,
    endpoints: { releaseFeedUrl: feed.url('/app/minecraft/latest.json') },
    prepare: () => {
      write(path.join(game, 'mods/core.jar'), 'core mod');
      write(path.join(game, 'mods/damaged.jar'), 'the real jar, broken');
      write(path.join(game, 'mods/stale.jar'), 'no longer in the modpack');
      write(path.join(game, 'options.txt'), 'fov:0.5\n');
      write(path.join(game, WAYPOINT), '{"name":"home","x":10,"y":64,"z":-3}');
      return { settings: storedSettings(home, { mcAuthUrl: services.base, discordRpc: true, notifyPlayerJoin: true }), tokens: signedIn };
    },
  });
  const { page } = s;
  try {
    await page.waitForSelector('text=Играть');
    await page.click('.bm-topbar__actions button[title="Настройки"]');
    await page.waitForSelector('.bm-play-area', { state: 'detached' });
    const launcher = (await s.waitForLine((l) => l.ok === true && l.value?.settings && 'recommendedRamMb' in l.value)).value;
    await shoot(s, 'settings-core-light');

    // Memory: one slider step, then the recommendation.
    await page.focus('.bm-card--form input[type="range"]');
    await page.keyboard.press('ArrowRight');
    await stored(s, (st) => st.settings.ramMb === 4608, 'ramMb 4608');
    if (launcher.recommendedRamMb !== 4608) {
      await page.click('.bm-ram-advisor__apply');
      await stored(s, (st) => st.settings.ramMb === launcher.recommendedRamMb, 'the recommended memory');
    }

    // Each toggle flips its setting in the file.
    for (const [title, key] of [
      ['Автоподключение к серверу при запуске', 'autoConnect'],
      ['Скрывать лаунчер во время игры', 'closeOnLaunch'],
      ['Показывать статус в Discord', 'discordRpc'],
      ['Уведомлять о заходе игроков', 'notifyPlayerJoin'],
    ]) {
      const before = s.storedState().settings[key];
      await page.click(`.bm-toggle-cell >> text=${title}`);
      await stored(s, (st) => st.settings[key] === !before, `${key} switched`);
    }

    // An empty game folder is saved, warned about, and refused by the core's file work.
    const folder = page.getByLabel('Папка клиента', { exact: true });
    await folder.fill('');
    await stored(s, (st) => st.settings.gameDir === '', 'the empty folder');
    await page.waitForSelector('.bm-field-warn >> text=/Папка не задана/');
    await page.click('text=Починить клиент');
    await toast(s, 'error', 'Папка игры не задана — укажите её в настройках');
    await folder.fill(game);
    await stored(s, (st) => st.settings.gameDir === game, 'the game folder again');

    // An API base that would get no token is flagged, then set back.
    const api = page.getByLabel('Сервер авторизации (mc-auth)', { exact: true });
    await api.fill('http://brindlemoor.example');
    await page.waitForSelector('.bm-field-warn >> text=/только по https/');
    await stored(s, (st) => st.settings.mcAuthUrl === 'http://brindlemoor.example', 'the plain http base');
    await api.fill(services.base);
    await page.waitForSelector('.bm-field-warn', { state: 'detached' });
    await stored(s, (st) => st.settings.mcAuthUrl === services.base, 'the loopback base');

    // The theme segment.
    await page.click('[aria-label="Тема оформления"] >> text=Тёмная');
    await stored(s, (st) => st.settings.theme === 'dark', 'the dark theme');
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('theme-dark')), true);

    // A preset writes the game options and the core's own fields.
    await page.click('[aria-label="Пресет производительности"] >> text=Ноутбук');
    await toast(s, 'success', '/Пресет «Ноутбук» применён/');
    const afterPreset = await stored(s, (st) => st.settings.graphicsPreset === 'laptop', 'the laptop preset');
    assert.equal(afterPreset.settings.theme, 'dark', 'the preset kept the other settings');
    assert.match(readFileSync(path.join(game, 'options.txt'), 'utf8'), /renderDistance:6/);

    // A pack is fetched from the API and switched on.
    await page.click('.bm-pack-row >> text=Faithful 32× (моды)');
    await toast(s, 'success', 'Текстурпак «Faithful 32× (моды)» применён');
    await page.waitForSelector('.bm-pack-row--active >> text=Faithful 32× (моды)');
    assert.equal(readFileSync(path.join(game, FAITHFUL), 'utf8').length, 5000);

    // The repair mends the damaged mod and removes the stale one.
    await page.click('text=Починить клиент');
    await toast(s, 'success', 'Клиент восстановлен: проверено 2, обновлено 1, очищено 1');
    assert.equal(readFileSync(path.join(game, 'mods/damaged.jar'), 'utf8'), 'the real jar');
    assert.equal(existsSync(path.join(game, 'mods/stale.jar')), false);

    // Backup to the loopback API, then restore over a changed file.
    const options = readFileSync(path.join(game, 'options.txt'), 'utf8');
    await page.click('text=Сохранить в облако');
    await toast(s, 'success', 'Сохранено в облако (меток JourneyMap: 1)');
    await page.waitForSelector('text=/Последний бэкап: только что · меток JourneyMap: 1/');
    // The preset wrote optionsof.txt too.
    assert.deepEqual(Object.keys(web.uploads[0]).sort(), [WAYPOINT, 'options.txt', 'optionsof.txt']);
    writeFileSync(path.join(game, 'options.txt'), 'fov:1.0\n');
    await page.click('button:has-text("Восстановить")');
    await toast(s, 'success', 'Восстановлено файлов: 3 (меток JourneyMap: 1)');
    assert.equal(readFileSync(path.join(game, 'options.txt'), 'utf8'), options);

    // No update on the feed, then a newer release.
    await page.click('text=Проверить');
    await toast(s, 'success', '/Установлена актуальная версия v/');
    await page.waitForSelector('.bm-version-row >> text=Установлена актуальная версия');
    const signer = releaseSigner();
    feed.routes['/app/minecraft/latest.json'] = {
      body: JSON.stringify({ version: '99.0.0', url: feed.url('/pkg'), signature: signer.signatureBase64(Buffer.from('pkg')) }),
    };
    await page.click('text=Проверить');
    await toast(s, 'info', 'Доступно обновление v99.0.0');
    await page.waitForSelector('.bm-version-row >> text=Доступна версия v99.0.0');
    await page.waitForSelector('.bm-version-row button:has-text("Обновить")');
    await shoot(s, 'settings-core-dark');

    // Signing out forgets the stored tokens and returns to the sign-in stage.
    await page.click('text=Выйти из учётной записи');
    await page.waitForSelector('text=Вход в аккаунт');
    const out = await stored(s, (st) => !st.tokens?.accessToken, 'no tokens');
    assert.equal(out.settings.theme, 'dark');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
    assert.equal(await s.exit, 0);
    rmSync(home, { recursive: true, force: true });
    await services.close();
    await feed.close();
  }
});
