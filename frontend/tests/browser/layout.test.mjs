import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, memoryCrash, playerSession } from './fixtures.mjs';

after(closeBrowser);

const headerTop = (s) => s.page.evaluate(() => getComputedStyle(document.querySelector('.bm-panel-header')).paddingTop);

for (const [platform, drag, padding] of [
  ['MacIntel', true, '34px'],
  ['Linux x86_64', false, '12px'],
]) {
  test(`on ${platform} the header starts ${padding} down${drag ? ' below the drag strip' : ''}`, async () => {
    const s = await openPage({
      replies: { get_launcher_state: { value: launcherState({ hasTokens: false }) } },
      initScript: `Object.defineProperty(Navigator.prototype, 'platform', { get: () => ${JSON.stringify(platform)} })`,
    });
    try {
      await s.page.waitForSelector('text=Вход в аккаунт');
      assert.equal(await headerTop(s), padding);
      assert.equal((await s.page.$('.bm-drag-strip')) !== null, drag);
    } finally {
      await s.close();
    }
  });
}

test('the header takes its scrolled look once the panel scrolls', async () => {
  const s = await openPage({
    height: 520,
    replies: {
      get_launcher_state: { value: launcherState() },
      refresh_mc_session: { value: playerSession },
      get_crash_tail: { value: memoryCrash },
    },
  });
  try {
    await s.page.waitForSelector('text=Играть');
    await s.emit('game-exit', 1);
    await s.page.waitForSelector('.bm-crash-card');
    await s.page.waitForTimeout(400);
    assert.equal(await s.page.$('.bm-panel-header--scrolled'), null);
    await s.page.evaluate(() => {
      const el = document.querySelector('.bm-panel-scroll');
      el.scrollTop = 120;
      el.dispatchEvent(new Event('scroll'));
    });
    await s.page.waitForSelector('.bm-panel-header--scrolled');
    await s.page.waitForTimeout(250);
    await s.screenshot('layout-scrolled-light');
    await s.page.evaluate(() => {
      const el = document.querySelector('.bm-panel-scroll');
      el.scrollTop = 0;
      el.dispatchEvent(new Event('scroll'));
    });
    await s.page.waitForSelector('.bm-panel-header--scrolled', { state: 'detached' });
    // The settings button opens its panel, the back button returns.
    await s.page.click('.bm-topbar__actions button[title="Настройки"]');
    await s.page.waitForSelector('.bm-brand__title >> text=Настройки');
    await s.page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'get_visual_packs_state'));
    await s.page.click('button[title="Назад"]');
    await s.page.waitForSelector('text=Играть');
    assert.deepEqual(await s.violations(), []);
  } finally {
    await s.close();
  }
});
