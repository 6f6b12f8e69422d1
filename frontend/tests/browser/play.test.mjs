import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, memoryCrash, playerSession } from './fixtures.mjs';

after(closeBrowser);

const callsOf = async (s, cmd) => (await s.calls()).filter((c) => c.cmd === cmd);

for (const theme of ['light', 'dark']) {
  test(`a play run ending in the crash card and its memory remedy, ${theme} theme`, async () => {
    const fresh = { ...playerSession, yggdrasilAccessToken: 'fresh-token', stats: { kills: [1, 2] } };
    const s = await openPage({
      replies: {
        get_launcher_state: { value: launcherState({}, { theme }) },
        refresh_mc_session: { value: fresh },
        launch_game: { hold: true },
        is_game_running: { value: { running: false, pid: null } },
        get_crash_tail: { value: memoryCrash },
        save_settings: { echoArg: 'settings' },
      },
    });
    try {
      await s.page.waitForSelector('text=Играть');
      await s.page.waitForTimeout(500);
      await s.screenshot(`play-idle-${theme}`);
      await s.page.click('text=Играть');
      await s.page.waitForSelector('.bm-progress-label >> text=Обновление сессии...');
      await s.page.waitForFunction(() => window.__mock.held.some((h) => h.cmd === 'launch_game'));
      const launch = (await callsOf(s, 'launch_game'))[0];
      assert.deepEqual(launch.args, { session: fresh }, 'the refreshed record goes to the launch unchanged');

      await s.emit('launch-progress', { phase: 'Проверка библиотек', percent: 35 });
      await s.emit('game-log', '[Client thread/INFO] Setting user: Steve_CT');
      await s.emit('game-log', '[stderr] warning: something');
      await s.page.waitForSelector('.bm-progress-label >> text=35%');
      // The style sheet alone eases the fill: its own width is the target at once.
      assert.equal(await s.page.$eval('.bm-progress-bar__fill', (el) => el.style.width), '35%');
      await s.page.waitForTimeout(350);
      await s.screenshot(`play-progress-${theme}`);
      await s.emit('launch-progress', { phase: 'Игра запущена', percent: 100 });
      await s.respondHeld('launch_game', true, null);
      await s.page.waitForSelector('button:has-text("Игра запущена")[disabled], button:has-text("Игра запущена")[aria-disabled="true"]');
      await s.page.waitForSelector('text=Закрыть');
      await s.page.waitForTimeout(350);
      await s.screenshot(`play-running-${theme}`);

      await s.emit('game-exit', 1);
      await s.page.waitForSelector('.bm-crash-card >> text=Не хватило оперативной памяти (ОЗУ)');
      await s.page.waitForSelector('.bm-progress-wrap', { state: 'detached' });
      const card = await s.page.textContent('.bm-crash-card');
      assert.match(card, /Код 1/);
      assert.match(card, /java\.lang\.OutOfMemoryError/);
      assert.ok((await callsOf(s, 'refresh_mc_session')).length >= 3, 'the session is refreshed after the exit');
      await s.page.waitForTimeout(400);
      await s.screenshot(`play-crash-${theme}`);

      await s.page.click('text=Скопировать лог для поддержки');
      await s.page.waitForSelector('.bm-toast--success >> text=Отчёт о вылете скопирован для поддержки');
      const copied = (await callsOf(s, '(clipboard)')).at(-1).args.text;
      assert.match(copied, /^Brindlemoor Launcher v1\.0\.16\n/);
      assert.match(copied, /Exit code: 1\nRAM: 4096 MB \/ 16384 MB\nPreset: balanced\n/);

      await s.page.click('text=Увеличить ОЗУ до 5 ГБ');
      await s.page.waitForSelector('.bm-toast--success >> text=Выделение ОЗУ увеличено до 5 ГБ — можно запускать игру');
      const saved = (await callsOf(s, 'save_settings')).at(-1).args.settings;
      assert.deepEqual(saved, { ...launcherState({}, { theme }).settings, ramMb: 5120 });
      await s.page.waitForSelector('.bm-crash-card', { state: 'detached' });
      assert.deepEqual(await s.violations(), []);
    } finally {
      await s.close();
    }
  });
}

test('Close ends the game without a crash card; a failed diagnosis still gives one', async () => {
  const s = await openPage({
    replies: {
      get_launcher_state: { value: launcherState() },
      refresh_mc_session: { value: playerSession },
      is_game_running: { value: { running: true, pid: 4321 } },
      get_crash_tail: { error: 'State lock poisoned' },
    },
  });
  try {
    await s.page.waitForSelector('text=Закрыть');
    await s.page.click('text=Закрыть');
    await s.page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'stop_game'));
    await s.setReply('is_game_running', { value: { running: false, pid: null } });
    await s.emit('game-exit', 137);
    await s.page.waitForTimeout(200);
    assert.equal(await s.page.$('.bm-crash-card'), null);
    assert.equal((await callsOf(s, 'get_crash_tail')).length, 0);
    await s.emit('game-exit', -1);
    await s.page.waitForSelector('.bm-crash-card >> text=Игра завершилась с ошибкой (код -1)');
    assert.match(await s.page.textContent('.bm-crash-card'), /logs\/latest\.log/);
    assert.equal(await s.page.$('.bm-crash-card .vkuiButton__modePrimary'), null, 'no remedy without a diagnosis');
    await s.page.click('button[aria-label="Скрыть отчёт"]');
    await s.page.waitForSelector('.bm-crash-card', { state: 'detached' });
  } finally {
    await s.close();
  }
});
