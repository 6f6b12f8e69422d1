// The navigation cards against the real core: the mods panel saves a toggle
// into state.json, the screenshots panel opens, the cabinet and the map go to
// the desktop's opener.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { closeBrowser } from './harness.mjs';
import { cabinetLink, startFakeServices } from './fake-services.mjs';
import { optionalMods } from './fixtures.mjs';
import { coreBuilt, openPlayerPage, storedSettings } from './real-core.mjs';

after(closeBrowser);

const signedIn = { accessToken: 'stored-access', refreshToken: null, accessExpiresAt: Math.floor(Date.now() / 1000) + 86_400 };
const cell = (name) => `.bm-mod-cell:has(.bm-mod-card__name:text-is("${name}"))`;

test('the navigation cards through the real core', { skip: !coreBuilt() && 'build the core first (bash scripts/build.sh)' }, async () => {
  const services = await startFakeServices({ nickname: 'Steve_CT', optionalMods });
  const s = await openPlayerPage({
    home: mkdtempSync(path.join(tmpdir(), 'bm-nav-')),
    services: services.base,
    prepare: (home) => ({ settings: storedSettings(home, { mcAuthUrl: services.base, theme: 'dark' }), tokens: signedIn }),
  });
  try {
    const mods = '.bm-nav-card:has-text("Опциональные моды")';
    await s.page.waitForSelector(`${mods} .bm-count-pill >> text=2/4`);
    await s.page.click(mods);
    await s.page.waitForSelector('.bm-brand__sub >> text=Включено 2 из 4');
    await s.page.click(cell('FastCraft'));
    await s.page.waitForSelector('.bm-toast--info >> text=Включён FastCraft. Отключён несовместимый мод: OptiFine.');
    await s.waitForLine((l) => l.ok === true && Array.isArray(l.value?.enabledOptionalMods));
    assert.deepEqual(s.storedState().settings.enabledOptionalMods, ['journeymap', 'fastcraft']);
    await s.page.waitForTimeout(400);
    await s.screenshot('navigation-core-mods-dark');
    await s.page.click('.bm-topbar button[title="Назад"]');

    await s.page.click('.bm-nav-card:has-text("Скриншоты и галерея")');
    await s.page.waitForSelector('.bm-brand__title >> text=Скриншоты');
    await s.page.click('.bm-topbar button[title="Назад"]');

    await s.page.click('.bm-nav-card:has-text("Личный кабинет")');
    const cabinet = await s.waitForLine((l) => l.host === 'open_uri');
    assert.equal(cabinet.uri, cabinetLink('stored-access'));
    assert.ok(services.calls.some((c) => c.path === '/api/launcher/cabinet-link' && c.auth === 'Bearer stored-access'));

    await s.page.click('.bm-nav-card:has-text("Карта мира")');
    const map = await s.waitForLine((l) => l.host === 'open_uri' && l.uri !== cabinet.uri);
    assert.equal(map.uri, 'https://brindlemoor.example/map/');
    assert.equal(await s.page.locator('.bm-toast--error').count(), 0);
  } finally {
    await s.close();
    assert.equal(await s.exit, 0);
    rmSync(s.home, { recursive: true, force: true });
    await services.close();
  }
});
