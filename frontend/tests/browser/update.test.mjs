import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, playerSession } from './fixtures.mjs';

after(closeBrowser);

const offer = {
  available: true,
  currentVersion: '1.0.16',
  version: '1.0.17',
  notes: 'Новая карта мира\nИсправлен вход',
  pubDate: '2025-06-01 9:05:03.25 +03:00:00',
};

for (const theme of ['light', 'dark']) {
  test(`the update card: offer, download progress and a refused package, ${theme} theme`, async () => {
    const s = await openPage({
      replies: {
        get_launcher_state: { value: launcherState({}, { theme }) },
        refresh_mc_session: { value: playerSession },
        check_update: { value: offer },
        install_update: { hold: true },
      },
    });
    try {
      await s.page.waitForSelector('.bm-update-card .bm-section-title >> text=Доступно обновление 1.0.17');
      await s.page.waitForSelector('.bm-toast--info >> text=Доступно обновление v1.0.17');
      assert.equal(await s.page.textContent('.bm-update-notes'), offer.notes);
      // The card stands above the dashboard's first card.
      const [card, play] = await Promise.all(
        ['.bm-update-card', '.bm-play-area'].map((sel) => s.page.$eval(sel, (el) => el.getBoundingClientRect().top)),
      );
      assert.ok(card < play, 'the card is at the top of the column');
      await s.page.waitForTimeout(450);
      await s.screenshot(`update-offer-${theme}`);

      await s.page.click('.bm-update-card__btn');
      await s.page.waitForFunction(() => window.__mock.held.some((h) => h.cmd === 'install_update'));
      await s.page.waitForSelector('.bm-update-card .bm-progress-label >> text=Загрузка обновления...');
      await s.page.waitForSelector('.bm-update-card .bm-progress-label__percent >> text=0%');
      await s.emit('update-progress', { downloaded: 4200, total: 10000, percent: 42 });
      await s.page.waitForSelector('.bm-update-card .bm-progress-label__percent >> text=42%');
      assert.equal(await s.page.$eval('.bm-update-card .bm-progress-bar__fill', (el) => el.style.width), '42%');
      // Pressed again while the install runs: no second call.
      await s.page.click('.bm-update-card__btn', { force: true });
      await s.page.waitForTimeout(350);
      assert.equal((await s.calls()).filter((c) => c.cmd === 'install_update').length, 1);
      await s.screenshot(`update-progress-${theme}`);

      const refused = 'Не удалось установить обновление: the package signature does not match its contents';
      await s.respondHeld('install_update', false, refused);
      await s.page.waitForSelector(`.bm-toast--error >> text=${refused}`);
      await s.page.waitForSelector('.bm-update-card .bm-progress-bar', { state: 'detached' });
      await s.page.waitForSelector('.bm-update-card__btn:not([aria-busy="true"])');
      assert.ok(await s.page.$('.bm-update-card'), 'the offer stays after a failed install');
      assert.deepEqual(s.errors.filter((e) => !e.includes('404')), [], 'no script error');
      assert.deepEqual(await s.violations(), []);
    } finally {
      await s.close();
    }
  });
}

test('no card without an offer, and no toast for a silent check that finds nothing or fails', async () => {
  for (const reply of [
    { value: { available: false, currentVersion: '1.0.16', version: null, notes: null, pubDate: null } },
    { error: 'Ошибка проверки обновлений: error sending request' },
  ]) {
    const s = await openPage({
      replies: {
        get_launcher_state: { value: launcherState() },
        refresh_mc_session: { value: playerSession },
        check_update: reply,
      },
    });
    try {
      await s.page.waitForSelector('text=Играть');
      await s.page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'check_update'));
      await s.page.waitForTimeout(300);
      assert.equal(await s.page.$('.bm-update-card'), null);
      assert.equal(await s.page.$('.bm-toast'), null);
    } finally {
      await s.close();
    }
  }
});
