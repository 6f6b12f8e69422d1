import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { closeBrowser } from './harness.mjs';
import { startFakeServices } from './fake-services.mjs';
import { coreBuilt, openPlayerPage, storedSettings } from './real-core.mjs';

after(closeBrowser);

const skip = !coreBuilt() && 'build the core first (bash scripts/build.sh)';
const newHome = () => mkdtempSync(path.join(tmpdir(), 'bm-page-'));
const noTokens = { accessToken: null, refreshToken: null, accessExpiresAt: null };

test('sign-in and nickname through the real core', { skip }, async () => {
  const services = await startFakeServices();
  const s = await openPlayerPage({
    home: newHome(),
    services: services.base,
    prepare: (home) => ({ settings: storedSettings(home, { mcAuthUrl: services.base, theme: 'dark' }), tokens: noTokens }),
  });
  try {
    await s.page.waitForSelector('.bm-auth-card >> text=Вход в аккаунт');
    assert.equal(await s.page.evaluate(() => document.documentElement.classList.contains('theme-dark')), true);
    await s.waitForLine((l) => l.host === 'show_window');

    await s.page.click('text=Войти через Brindlemoor VPN');
    const open = await s.waitForLine((l) => l.host === 'open_uri');
    // The player's browser: the console sends it back to the core's loopback listener.
    const consoleAnswer = await fetch(open.uri, { redirect: 'manual' });
    assert.equal(consoleAnswer.status, 302);
    const callback = await fetch(consoleAnswer.headers.get('location'));
    assert.equal(callback.status, 200);

    await s.page.waitForSelector('text=Выберите игровой никнейм');
    const tokens = s.storedState().tokens;
    assert.match(tokens.accessToken, /^at-/);
    assert.match(tokens.refreshToken, /^rt-/);
    await s.page.fill('.bm-nick-input input', 'Steve_CT');
    await s.page.click('text=Сохранить и продолжить');
    await s.page.waitForSelector('text=Играть');
    assert.ok(services.calls.some((c) => c.path === '/api/launcher/nickname' && c.auth === `Bearer ${tokens.accessToken}`));

  } finally {
    await s.close();
    assert.equal(await s.exit, 0);
    rmSync(s.home, { recursive: true, force: true });
    await services.close();
  }
});
