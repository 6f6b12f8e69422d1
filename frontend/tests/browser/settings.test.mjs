import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, playerSession, storedSettings } from './fixtures.mjs';

after(closeBrowser);

const packs = { activeResourcePack: 'vanilla', activeShaderPack: 'sildurs-enhanced', installedFiles: [], isMacOs: false };
const replies = (theme) => ({
  get_launcher_state: { value: launcherState({}, { theme }) },
  refresh_mc_session: { value: playerSession },
  get_cloud_backup_meta: { value: { exists: true, updatedAt: null, waypointCount: 3 } },
  get_visual_packs_state: { value: packs },
  apply_graphics_preset: { value: { ...storedSettings, theme, ramMb: 6144, graphicsPreset: 'max' } },
  apply_visual_pack: { value: { packs: { ...packs, activeResourcePack: 'faithful-32x' } } },
  repair_client: { value: { checked: 120, repaired: 0, removed: 0 } },
  check_update: { value: { available: false, currentVersion: '1.0.16', version: null, notes: null, pubDate: null } },
  backup_cloud_profile: { value: { exists: true, updatedAt: null, waypointCount: 4 } },
  restore_cloud_profile: { value: { restoredFiles: 2, updatedAt: null, waypointCount: 4 } },
  open_latest_log: { error: 'Файл лога не найден' },
});

async function openSettings(s) {
  await s.page.waitForSelector('.bm-play-area');
  await s.page.click('.bm-topbar__actions button[title="Настройки"]');
  await s.page.waitForSelector('text=Диагностика и восстановление');
  // The panel has slid into place once the main panel is gone.
  await s.page.waitForSelector('.bm-play-area', { state: 'detached' });
}

/** The calls of `cmd` made since `from` calls. */
async function callsSince(s, from, cmd) {
  return (await s.calls()).slice(from).filter((c) => c.cmd === cmd).map((c) => c.args);
}

for (const theme of ['light', 'dark']) {
  test(`every control of the settings panel reaches its command (${theme} theme)`, async () => {
    const s = await openPage({ replies: replies(theme), colorScheme: theme });
    const { page } = s;
    try {
      await openSettings(s);
      await page.waitForSelector('text=Последний бэкап: сохранён · меток JourneyMap: 3');
      await s.screenshot(`settings-panel-${theme}`);
      let mark = (await s.calls()).length;
      const expected = { ...storedSettings, theme };
      const lastSave = async () => (await callsSince(s, 0, 'save_settings')).at(-1)?.settings;

      // The slider by keyboard, one step of 512, then the recommendation.
      await page.focus('.bm-card--form input[type="range"]');
      await page.keyboard.press('ArrowRight');
      await page.waitForSelector('text=Выделено ОЗУ: 4608 МБ (4.5 ГБ)');
      assert.deepEqual(await lastSave(), { ...expected, ramMb: 4608 });
      await page.click('.bm-ram-advisor__apply');
      await page.waitForSelector('text=Выделено ОЗУ: 5120 МБ (5 ГБ)');
      assert.equal(await page.$('.bm-ram-advisor__apply'), null, 'no apply button at the recommendation');
      Object.assign(expected, { ramMb: 5120 });

      // Text inputs save their whole text on each edit; the mends warn below them.
      await page.getByLabel('Папка клиента', { exact: true }).fill('');
      await page.waitForSelector('.bm-field-warn >> text=/Папка не задана/');
      await page.getByLabel('Папка клиента', { exact: true }).fill('/home/player/other');
      await page.waitForSelector('.bm-field-warn', { state: 'detached' });
      await page.getByLabel('Сервер авторизации (mc-auth)', { exact: true }).fill('http://brindlemoor.example');
      await page.waitForSelector('.bm-field-warn >> text=/только по https/');
      await page.getByLabel('Сервер авторизации (mc-auth)', { exact: true }).fill('http://127.0.0.1:8080');
      await page.waitForSelector('.bm-field-warn', { state: 'detached' });
      Object.assign(expected, { gameDir: '/home/player/other', mcAuthUrl: 'http://127.0.0.1:8080' });
      assert.deepEqual(await lastSave(), expected);
      const folderSaves = (await callsSince(s, mark, 'save_settings')).map((a) => a.settings.gameDir);
      assert.ok(folderSaves.includes(''), 'the empty folder was saved too');

      // Toggles: each click sends the negation of what is shown.
      for (const [title, key] of [
        ['Автоподключение к серверу при запуске', 'autoConnect'],
        ['Скрывать лаунчер во время игры', 'closeOnLaunch'],
        ['Показывать статус в Discord', 'discordRpc'],
        ['Уведомлять о заходе игроков', 'notifyPlayerJoin'],
      ]) {
        await page.click(`.bm-toggle-cell >> text=${title}`);
        expected[key] = !expected[key];
        await page.waitForFunction(
          ([t, on]) => document.querySelector(`input[aria-label="${t}"]`)?.checked === on,
          [title, expected[key]],
        );
        assert.deepEqual(await lastSave(), expected);
      }

      // Theme segment: the other theme, saved whole.
      const other = theme === 'light' ? 'dark' : 'light';
      await page.click(`[aria-label="Тема оформления"] >> text=${other === 'dark' ? 'Тёмная' : 'Светлая'}`);
      await page.waitForFunction((t) => document.documentElement.classList.contains(`theme-${t}`), other);
      assert.deepEqual(await lastSave(), { ...expected, theme: other });
      Object.assign(expected, { theme: other });
      await s.screenshot(`settings-panel-${theme}-to-${other}`);

      mark = (await s.calls()).length;
      await page.click('[aria-label="Пресет производительности"] >> text=Максимум');
      await page.waitForSelector('.bm-toast--success >> text=Пресет «Максимум» применён (ОЗУ: 6 ГБ)');
      assert.deepEqual(await callsSince(s, mark, 'apply_graphics_preset'), [{ preset: 'max' }]);
      await page.waitForSelector('.bm-theme-segment__btn--active >> text=Максимум');

      await page.click('.bm-pack-row >> text=Faithful 32× (моды)');
      await page.waitForSelector('.bm-toast--success >> text=Текстурпак «Faithful 32× (моды)» применён');
      assert.deepEqual(await callsSince(s, mark, 'apply_visual_pack'), [{ kind: 'resourcepack', packId: 'faithful-32x' }]);
      await page.waitForSelector('.bm-pack-row--active >> text=Faithful 32× (моды)');

      await page.click('.bm-input-row__btn');
      await page.click('text=Проверить');
      await page.waitForSelector('.bm-toast--success >> text=Установлена актуальная версия v1.0.16');
      await page.waitForSelector('.bm-version-row >> text=Установлена актуальная версия');

      await page.click('text=Сохранить в облако');
      await page.waitForSelector('.bm-toast--success >> text=Сохранено в облако (меток JourneyMap: 4)');
      await page.waitForSelector('text=Последний бэкап: сохранён · меток JourneyMap: 4');
      await page.click('button:has-text("Восстановить")');
      await page.waitForSelector('.bm-toast--success >> text=Восстановлено файлов: 2 (меток JourneyMap: 4)');

      await page.click('text=Починить клиент');
      await page.waitForSelector('.bm-toast--success >> text=Все файлы клиента (120) в порядке');
      await page.click('text=Открыть лог');
      await page.waitForSelector('.bm-toast--error >> text=Файл лога не найден');

      const cmds = (await s.calls()).slice(mark).map((c) => c.cmd);
      for (const cmd of ['open_game_dir', 'check_update', 'backup_cloud_profile', 'restore_cloud_profile', 'repair_client', 'open_latest_log']) {
        assert.equal(cmds.filter((c) => c === cmd).length, 1, cmd);
      }

      await page.click('text=Выйти из учётной записи');
      await page.waitForSelector('text=Вход в аккаунт');
      assert.equal((await callsSince(s, mark, 'logout_brindlemoor')).length, 1);
      assert.deepEqual(s.errors, []);
      assert.deepEqual(await s.violations(), []);
    } finally {
      await s.close();
    }
  });
}

test('while the game runs the packs, the cloud and the repair are off; presets stay; no session, no sign-out', async () => {
  const s = await openPage({
    replies: {
      ...replies('light'),
      get_launcher_state: { value: launcherState({ systemRamMb: 3000 }, { ramMb: 2560 }) },
      is_game_running: { value: { running: true, pid: 4242 } },
      get_visual_packs_state: { value: { ...packs, isMacOs: true } },
    },
  });
  const { page } = s;
  try {
    await openSettings(s);
    await page.waitForSelector('button:has-text("Починить клиент"):disabled');
    const state = await page.evaluate(() => ({
      packs: [...document.querySelectorAll('.bm-pack-row')].map((b) => b.disabled),
      presets: [...document.querySelectorAll('[aria-label="Пресет производительности"] button')].map((b) => b.disabled),
      cloud: ['Сохранить в облако', 'Восстановить'].map(
        (t) => [...document.querySelectorAll('button')].find((b) => b.textContent.includes(t))?.disabled,
      ),
      warnings: [...document.querySelectorAll('.bm-ram-advisor__warn')].map((w) => w.textContent),
      warnTags: [...document.querySelectorAll('.bm-pack-tag--warn')].map((t) => t.textContent),
    }));
    assert.deepEqual(state, {
      packs: [true, true, true, true, true],
      presets: [false, false, false],
      cloud: [true, true],
      warnings: [
        'Меньше 3 ГБ — сборка с 55 модами может вылетать при загрузке.',
        'Выделено больше 75% всей ОЗУ — система может подтормаживать.',
      ],
      warnTags: ['Windows/Linux GPU'],
    });
    await page.waitForSelector("text=На macOS Apple Silicon возможны артефакты — лучше Sildur's Enhanced");
    await s.screenshot('settings-panel-game-running');

    // Without a session the sign-out button is gone and the cloud stays off.
    await page.evaluate(() => window.__mock.setReply('logout_brindlemoor', { value: null }));
    await page.click('text=Выйти из учётной записи');
    await page.waitForSelector('text=Вход в аккаунт');
    await page.click('.bm-topbar__actions button[title="Настройки"]');
    await page.waitForSelector('text=Диагностика и восстановление');
    assert.equal(await page.$('text=Выйти из учётной записи'), null);
  } finally {
    await s.close();
  }
});
