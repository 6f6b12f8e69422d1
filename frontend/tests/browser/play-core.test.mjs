import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { closeBrowser } from './harness.mjs';
import { startFakeServices } from './fake-services.mjs';
import { coreBuilt, openPlayerPage, storedSettings } from './real-core.mjs';

after(closeBrowser);

const skip = !coreBuilt() && 'build the core first (bash scripts/build.sh)';
const newHome = () => mkdtempSync(path.join(tmpdir(), 'bm-page-'));
const signedIn = { accessToken: 'stored-access', refreshToken: null, accessExpiresAt: Math.floor(Date.now() / 1000) + 86_400 };

/** A signed-in player whose game folder holds one crash report with `text`. */
function player(services, file, text, settings = {}) {
  return (home) => {
    const dir = path.join(home, 'game', path.dirname(file));
    mkdirSync(dir, { recursive: true });
    writeFileSync(path.join(home, 'game', file), text);
    return { settings: storedSettings(home, { mcAuthUrl: services.base, ...settings }), tokens: signedIn };
  };
}

const replyWith = (test) => (line) => 'id' in line && line.ok === true && test(line.value);

test('dashboard, crash card and memory remedy through the real core', { skip }, async () => {
  const services = await startFakeServices({ nickname: 'Steve_CT' });
  const report = 'crash-reports/crash-2026-12-21_20.10.03-client.txt';
  const s = await openPlayerPage({
    home: newHome(),
    services: services.base,
    prepare: player(services, report, '---- Minecraft Crash Report ----\njava.lang.OutOfMemoryError: Java heap space\n', { ramMb: 3072 }),
  });
  try {
    await s.page.waitForSelector('text=Играть');
    assert.equal(await s.page.$('text=Закрыть'), null, 'no game runs: the core found no game.pid');

    // No game can run here: the exit comes as the core would send it, the diagnosis from the core.
    await s.emit('game-exit', 1);
    await s.page.waitForSelector('.bm-crash-card >> text=Не хватило оперативной памяти (ОЗУ)');
    const card = await s.page.textContent('.bm-crash-card');
    assert.match(card, /crash-reports\/crash-2026-12-21_20\.10\.03-client\.txt/);
    assert.match(card, /3072/);

    await s.page.click('text=Открыть папку крашей');
    const opened = await s.waitForLine((l) => l.host === 'open_uri');
    assert.equal(opened.uri, `file://${path.join(s.home, 'game', 'crash-reports')}`);

    await s.page.click('text=Увеличить ОЗУ до 4 ГБ');
    await s.page.waitForSelector('.bm-toast--success >> text=Выделение ОЗУ увеличено до 4 ГБ — можно запускать игру');
    await s.waitForLine(replyWith((v) => v?.ramMb === 4096));
    assert.equal(s.storedState().settings.ramMb, 4096);
    await s.page.waitForSelector('.bm-crash-card', { state: 'detached' });

    // The theme button saves through the core as well: system, then light.
    await s.page.click('.bm-topbar__actions button[title^="Тема"]');
    await s.waitForLine(replyWith((v) => v?.theme === 'light'));
    assert.equal(s.storedState().settings.theme, 'light');
    assert.equal(await s.page.evaluate(() => document.documentElement.classList.contains('theme-light')), true);
  } finally {
    await s.close();
    assert.equal(await s.exit, 0);
    rmSync(s.home, { recursive: true, force: true });
    await services.close();
  }
});

test('the graphics remedy turns shaders off and applies the standard preset through the real core', { skip }, async () => {
  const services = await startFakeServices({ nickname: 'Steve_CT' });
  const s = await openPlayerPage({
    home: newHome(),
    services: services.base,
    prepare: player(services, 'hs_err_pid4242.log', '# A fatal error has been detected by the Java Runtime Environment:\n# SIGSEGV\n', {
      graphicsPreset: 'max',
    }),
  });
  try {
    await s.page.waitForSelector('text=Играть');
    await s.emit('game-exit', 134);
    await s.page.waitForSelector('.bm-crash-card >> text=Конфликт графики, шейдеров или OpenGL');
    await s.page.click('text=Отключить шейдеры (Баланс)');
    await s.page.waitForSelector('.bm-toast--success >> text=/Пресет «Стандарт» применён/');
    await s.page.waitForSelector('.bm-crash-card', { state: 'detached' });
    const calls = s.lines.filter((l) => 'id' in l && l.ok === true && l.value?.packs).length;
    assert.equal(calls, 1, 'the shader pack went off once');
    assert.equal(s.storedState().settings.graphicsPreset, 'standard');
    assert.ok(existsSync(path.join(s.home, 'game', 'options.txt')), 'the preset wrote the game options');
  } finally {
    await s.close();
    assert.equal(await s.exit, 0);
    rmSync(s.home, { recursive: true, force: true });
    await services.close();
  }
});
