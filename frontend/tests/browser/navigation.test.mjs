// The navigation cards, the server commands and the optional-mods panel with a mocked core.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, localShots, optionalMods, playerSession } from './fixtures.mjs';

after(closeBrowser);

const text = (s, selector) => s.page.locator(selector).innerText();
const cell = (name) => `.bm-mod-cell:has(.bm-mod-card__name:text-is("${name}"))`;
// The browser's own favicon request is not the page's.
const pageErrors = (s) => s.errors.filter((e) => !e.startsWith('Failed to load resource'));
const callsOf = async (s, cmd) => (await s.calls()).filter((c) => c.cmd === cmd);

for (const theme of ['light', 'dark']) {
  test(`${theme} theme: each card leads where it says; the mods panel switches, resolves conflicts and resets`, async () => {
    const s = await openPage({
      replies: {
        get_launcher_state: { value: launcherState({}, { theme }) },
        refresh_mc_session: { value: { ...playerSession, tier: 'admin', mapUrl: null } },
        get_optional_mods: { value: optionalMods },
        list_local_screenshots: { value: localShots },
        save_settings: { echoArg: 'settings' },
        open_player_cabinet: [{ value: null }, { error: 'Не удалось открыть личный кабинет: no handler' }],
      },
    });
    try {
      const mods = '.bm-nav-card:has-text("Опциональные моды")';
      await s.page.waitForSelector(`${mods} .bm-count-pill >> text=2/4`);
      assert.equal(await text(s, `${mods} .bm-nav-card__sub`), 'OptiFine, JourneyMap');
      const shots = '.bm-nav-card:has-text("Скриншоты и галерея")';
      assert.equal(await text(s, `${shots} .bm-count-pill`), '2');
      assert.equal(await text(s, `${shots} .bm-nav-card__sub`), 'Снимки F2 · ссылка или публикация в 1 клик');
      assert.equal(await text(s, '.bm-nav-card:has-text("Карта мира") .bm-nav-card__sub'), 'Онлайн-карта Dynmap · brindlemoor.example/map');
      const cells = await s.page.locator('.bm-cmd').allInnerTexts();
      assert.equal(cells.length, 7);
      assert.match(cells[2], /\/kit premium\s+Premium-набор \(раз в 7 дн\.\)/);
      assert.match(cells[5], /До 5 точек дома/);
      await s.page.waitForTimeout(500);
      await s.screenshot(`navigation-dashboard-${theme}`);

      // The cabinet: its call, then a failure in a toast.
      await s.page.click('.bm-nav-card:has-text("Личный кабинет")');
      await s.page.click('.bm-nav-card:has-text("Личный кабинет")');
      await s.page.waitForSelector('.bm-toast--error >> text=Не удалось открыть личный кабинет: no handler');
      assert.equal((await callsOf(s, 'open_player_cabinet')).length, 2);
      assert.deepEqual((await callsOf(s, 'open_player_cabinet'))[0].args, {});

      // The map: the default address for a session without one.
      await s.page.click('.bm-nav-card:has-text("Карта мира")');
      await s.page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'open_external_url'));
      assert.deepEqual((await callsOf(s, 'open_external_url')).map((c) => c.args), [{ url: 'https://brindlemoor.example/map/' }]);

      // Screenshots: both lists are asked for and the panel opens.
      const before = (await callsOf(s, 'list_local_screenshots')).length;
      await s.page.click(shots);
      await s.page.waitForSelector('.bm-brand__title >> text=Скриншоты');
      assert.equal((await callsOf(s, 'list_local_screenshots')).length, before + 1);
      await s.page.click('.bm-topbar button[title="Назад"]');
      await s.page.waitForSelector('.bm-brand__title >> text=Brindlemoor Launcher');

      // Mods: a catalogue is there, so no new load.
      const loads = (await callsOf(s, 'get_optional_mods')).length;
      await s.page.click(mods);
      await s.page.waitForSelector('.bm-brand__sub >> text=Включено 2 из 4');
      assert.equal((await callsOf(s, 'get_optional_mods')).length, loads);
      assert.deepEqual(await s.page.locator('.bm-mods-category__title').allTextContents(), ['Графика', 'Карты', 'Дополнительные']);
      const optifine = s.page.locator(cell('OptiFine'));
      assert.match(await optifine.innerText(), /HD U E7[\s\S]*По умолчанию[\s\S]*Больше FPS[\s\S]*Взаимоисключим с: FastCraft/);
      assert.match(await text(s, cell('NEI Addons')), /Взаимоисключим с: old-nei/);
      assert.equal(await s.page.locator('.bm-toggle-cell--active').count(), 2);
      await s.page.waitForTimeout(500);
      await s.screenshot(`mods-panel-${theme}`);

      // FastCraft on: OptiFine (named by it, and naming it) goes off.
      await s.page.click(cell('FastCraft'));
      await s.page.waitForSelector('.bm-toast--info >> text=Включён FastCraft. Отключён несовместимый мод: OptiFine.');
      let saves = await callsOf(s, 'save_settings');
      assert.deepEqual(saves.at(-1).args.settings.enabledOptionalMods, ['journeymap', 'fastcraft']);
      await s.page.waitForSelector('.bm-brand__sub >> text=Включено 2 из 4');
      assert.equal(await s.page.locator(cell('FastCraft') + ' input[role="switch"]').isChecked(), true);
      assert.equal(await s.page.locator(cell('OptiFine') + ' input[role="switch"]').isChecked(), false);

      // JourneyMap off, then back to the defaults.
      await s.page.click(cell('JourneyMap'));
      await s.page.waitForSelector('.bm-brand__sub >> text=Включено 1 из 4');
      saves = await callsOf(s, 'save_settings');
      assert.deepEqual(saves.at(-1).args.settings.enabledOptionalMods, ['fastcraft']);
      await s.page.click('button:has-text("По умолчанию")');
      await s.page.waitForSelector('.bm-toast--success >> text=Восстановлен рекомендуемый набор опциональных модов.');
      saves = await callsOf(s, 'save_settings');
      assert.equal(saves.at(-1).args.settings.enabledOptionalMods, null);
      await s.page.waitForSelector('.bm-brand__sub >> text=Включено 2 из 4');
      await s.page.click('.bm-topbar button[title="Назад"]');
      await s.page.waitForSelector(`${mods} .bm-count-pill >> text=2/4`);
      assert.deepEqual(pageErrors(s), []);
      assert.deepEqual(await s.violations(), []);
    } finally {
      await s.close();
    }
  });
}

test('an empty catalogue: no pill, the mods card loads again, the panel offers a retry', async () => {
  const s = await openPage({
    replies: {
      get_launcher_state: { value: launcherState({}, { enabledOptionalMods: ['journeymap', 'gone-mod'] }) },
      refresh_mc_session: { value: { ...playerSession, tier: 'player', mapUrl: '' } },
      get_optional_mods: [{ error: 'Ошибка сети' }, { value: null, delayMs: 300 }, { value: optionalMods }],
      list_local_screenshots: { value: [] },
    },
  });
  try {
    const mods = '.bm-nav-card:has-text("Опциональные моды")';
    await s.page.waitForSelector(`${mods} .bm-nav-card__sub >> text=Настройка клиентских модов`);
    assert.equal(await s.page.locator(`${mods} .bm-count-pill`).count(), 0);
    const shots = '.bm-nav-card:has-text("Скриншоты и галерея")';
    assert.equal(await s.page.locator(`${shots} .bm-count-pill`).count(), 0);
    assert.equal(await text(s, `${shots} .bm-nav-card__sub`), 'Нажмите F2 в игре — снимки появятся здесь');
    const cells = await s.page.locator('.bm-cmd').allInnerTexts();
    assert.match(cells[2], /\/tpa ник\s+Телепорт к игроку/);
    assert.match(cells[5], /До 2 точек дома/);

    // An empty mapUrl opens the default map.
    await s.page.click('.bm-nav-card:has-text("Карта мира")');
    await s.page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'open_external_url'));
    assert.deepEqual((await callsOf(s, 'open_external_url')).map((c) => c.args), [{ url: 'https://brindlemoor.example/map/' }]);

    await s.page.click(mods);
    await s.page.waitForSelector('.bm-brand__sub >> text=Опциональные моды');
    await s.page.waitForSelector('.bm-center-stage .vkuiSpinner__host');
    await s.page.waitForSelector('.bm-auth-hero__title >> text=Список модов не загружен');
    await s.page.waitForTimeout(300);
    await s.screenshot('mods-panel-empty-light');
    assert.equal((await callsOf(s, 'get_optional_mods')).length, 2);
    await s.page.click('button:has-text("Повторить")');
    await s.page.waitForSelector(cell('OptiFine'));
    // The stored stale id counts in the header and the pill, not in the cells.
    await s.page.waitForSelector('.bm-brand__sub >> text=Включено 2 из 4');
    assert.equal(await s.page.locator('.bm-toggle-cell--active').count(), 1);
    await s.page.click('.bm-topbar button[title="Назад"]');
    await s.page.waitForSelector(`${mods} .bm-count-pill >> text=2/4`);
    assert.equal(await text(s, `${mods} .bm-nav-card__sub`), 'JourneyMap');
    assert.deepEqual(pageErrors(s), []);
  } finally {
    await s.close();
  }
});
