import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, playerSession } from './fixtures.mjs';

after(closeBrowser);

const text = (s, sel) => s.page.textContent(sel);
const callsOf = async (s, cmd) => (await s.calls()).filter((c) => c.cmd === cmd);

for (const theme of ['light', 'dark']) {
  test(`sign-in stages, ${theme} theme: login, denied with re-check, nickname, dashboard`, async () => {
    const s = await openPage({
      replies: {
        get_launcher_state: { value: launcherState({ hasTokens: false }, { theme }) },
        login_brindlemoor: { hold: true },
        refresh_mc_session: { value: { allowed: true, userId: 77, needsNickname: true } },
        set_mc_nickname: { value: { ...playerSession, userId: 77 } },
      },
    });
    try {
      await s.page.waitForSelector('.bm-auth-card >> text=Вход в аккаунт');
      await s.page.waitForTimeout(400);
      await s.screenshot(`signin-login-${theme}`);

      await s.page.click('text=Войти через Brindlemoor VPN');
      await s.page.waitForSelector('.bm-toast--info >> text=Подтвердите вход в открывшемся браузере');
      // A second press while the browser sign-in runs sends nothing more.
      await s.page.click('.bm-auth-card button', { force: true });
      assert.equal((await callsOf(s, 'login_brindlemoor')).length, 1);
      await s.respondHeld('login_brindlemoor', true, { allowed: false, userId: 77, needsNickname: true });

      await s.page.waitForSelector('text=Доступ ещё не открыт');
      await s.page.waitForSelector('.bm-toast', { state: 'detached', timeout: 2000 }); // the prompt goes once signed in
      assert.match(await text(s, '.bm-account-row'), /ID: 77/);
      await s.page.click('button[title="Скопировать ID"]');
      await s.page.waitForSelector('.bm-toast--success >> text=ID скопирован в буфер обмена');
      assert.deepEqual((await callsOf(s, '(clipboard)')).map((c) => c.args.text), ['77']);
      await s.page.waitForTimeout(300);
      await s.screenshot(`signin-denied-${theme}`);

      await s.page.click('text=Проверить доступ');
      await s.page.waitForSelector('.bm-toast--success >> text=Доступ открыт! Добро пожаловать.');
      await s.page.waitForSelector('text=Выберите игровой никнейм');
      assert.match(await text(s, '.bm-auth-card'), /\(ID 77\)/);

      const input = s.page.locator('.bm-auth-card input');
      assert.equal(await input.getAttribute('maxlength'), '16');
      await input.fill('ab');
      await s.page.keyboard.press('Enter');
      await s.page.waitForSelector('.bm-toast--error >> text=Ник должен быть от 3 до 16 символов: латиница, цифры и _');
      assert.equal((await callsOf(s, 'set_mc_nickname')).length, 0);
      await input.fill('  Steve_CT  ');
      await s.page.waitForTimeout(250);
      await s.screenshot(`signin-nickname-${theme}`);
      await s.page.click('text=Сохранить и продолжить');
      await s.page.waitForSelector('text=Играть');
      assert.deepEqual((await callsOf(s, 'set_mc_nickname')).map((c) => c.args), [{ nickname: 'Steve_CT' }]);
      assert.deepEqual(await s.violations(), []);
    } finally {
      await s.close();
    }
  });
}

test('a refused copy says so; a denied player signs out and a failed sign-out is shown', async () => {
  const s = await openPage({
    clipboardFails: true,
    replies: {
      get_launcher_state: { value: launcherState() },
      refresh_mc_session: { value: { allowed: false } },
      logout_brindlemoor: { error: 'Failed to save state: read-only file system' },
    },
  });
  try {
    await s.page.waitForSelector('.bm-account-row >> text=ID: —');
    await s.page.click('button[title="Скопировать ID"]');
    await s.page.waitForSelector('.bm-toast--error >> text=Не удалось скопировать в буфер обмена');
    await s.page.click('.bm-auth-actions >> text=Выйти');
    await s.page.waitForSelector('text=Вход в аккаунт');
    await s.page.waitForSelector('.bm-toast--error >> text=Failed to save state: read-only file system');
  } finally {
    await s.close();
  }
});
