import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, withoutSync } from './harness.mjs';
import { launcherState, playerSession } from './fixtures.mjs';

after(closeBrowser);

const waitForCall = (s, cmd) => s.page.waitForFunction((c) => window.__mock.calls.some((x) => x.cmd === c), cmd);

test('start-up: state, theme, session, polls, then the window 50 ms later and the events', async () => {
  const s = await openPage({
    replies: {
      get_launcher_state: { value: launcherState({}, { theme: 'dark' }) },
      refresh_mc_session: { hold: true },
    },
  });
  try {
    await waitForCall(s, 'refresh_mc_session');
    // The stored theme is on the page before the session has answered.
    assert.equal(await s.page.evaluate(() => document.documentElement.className.includes('theme-dark')), true);
    assert.equal(await s.page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(9, 9, 9)');
    await s.page.waitForSelector('.bm-center-stage .vkuiSpinner__host, .bm-center-stage [class*="Spinner"]');
    await s.page.waitForTimeout(100);
    assert.deepEqual(
      withoutSync(await s.calls()).map((c) => c.cmd),
      ['get_launcher_state', 'refresh_mc_session'],
      'the polls wait for the session',
    );
    await s.setReply('refresh_mc_session', { value: playerSession });
    await s.respondHeld('refresh_mc_session', true, playerSession);
    await waitForCall(s, 'show_main_window');
    const calls = withoutSync(await s.calls());
    assert.deepEqual(
      calls.map((c) => c.cmd).filter((c) => c !== 'get_cloud_backup_meta'),
      ['get_launcher_state', 'refresh_mc_session', 'get_server_status', 'is_game_running', 'get_optional_mods', 'list_local_screenshots', 'check_update', 'show_main_window'],
    );
    const shown = calls.find((c) => c.cmd === 'show_main_window').t;
    const lastPoll = calls.find((c) => c.cmd === 'list_local_screenshots').t;
    assert.ok(shown - lastPoll >= 45, `window shown ${shown - lastPoll} ms after the polls`);
    // The events are subscribed once the sequence has ended.
    await s.page.waitForSelector('text=Играть');
    await s.emit('game-log', 'hello');
    await s.emit('tray-launch', null);
    await waitForCall(s, 'launch_game');
    assert.deepEqual(await s.violations(), []);
  } finally {
    await s.close();
  }
});

test('a failed state load shows the error and still shows the window', async () => {
  const s = await openPage({ replies: { get_launcher_state: { error: 'State lock poisoned' } } });
  try {
    await s.page.waitForSelector('.bm-toast--error >> text=State lock poisoned');
    await waitForCall(s, 'show_main_window');
    assert.deepEqual(withoutSync(await s.calls()).map((c) => c.cmd), ['get_launcher_state', 'show_main_window']);
    await s.page.waitForSelector('text=Вход в аккаунт');
    // No save of the page's defaults over the player's stored settings.
    await s.page.click('.bm-topbar__actions button[title^="Тема"]');
    await s.page.waitForTimeout(100);
    assert.ok(!(await s.calls()).some((c) => c.cmd === 'save_settings'));
  } finally {
    await s.close();
  }
});

test('the served page carries its nonce and follows the system scheme before the script runs', async () => {
  const s = await openPage({ colorScheme: 'dark', replies: { get_launcher_state: { hold: true } } });
  try {
    const nonce = await s.page.evaluate(() => document.querySelector('style').nonce);
    assert.match(nonce, /^\d+$/);
    assert.ok(s.server.policies[0].includes(`'nonce-${nonce}'`));
    assert.match(s.server.policies[0], /script-src 'self' 'sha256-/);
    assert.equal(await s.page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(9, 9, 9)');
    assert.equal(await s.page.evaluate(() => document.documentElement.classList.contains('theme-dark')), true);
    await s.page.reload();
    const again = await s.page.evaluate(() => document.querySelector('style').nonce);
    assert.notEqual(again, nonce);
    assert.deepEqual(await s.violations(), []);
  } finally {
    await s.close();
  }
});
