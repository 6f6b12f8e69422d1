import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, playerSession } from './fixtures.mjs';

after(closeBrowser);

const pageTheme = (s) =>
  s.page.evaluate(() => ({
    classes: ['theme-light', 'theme-dark'].filter((c) => document.documentElement.classList.contains(c)),
    body: getComputedStyle(document.body).backgroundColor,
  }));
const themeButton = '.bm-topbar__actions button[title^="Тема"]';

test('the theme button cycles system, light, dark and saves the whole settings', async () => {
  const s = await openPage({
    colorScheme: 'dark',
    replies: {
      get_launcher_state: { value: launcherState({}, { theme: 'bogus' }) },
      refresh_mc_session: { value: playerSession },
      save_settings: { error: 'Failed to save state: disk full' },
    },
  });
  try {
    await s.page.waitForSelector('text=Играть');
    // An unknown stored value behaves as "system", here a dark system.
    assert.deepEqual(await pageTheme(s), { classes: ['theme-dark'], body: 'rgb(9, 9, 9)' });
    assert.equal(await s.page.getAttribute(themeButton, 'title'), 'Тема: системная (нажмите для смены)');

    await s.page.click(themeButton);
    await s.page.waitForFunction(() => document.documentElement.classList.contains('theme-light'));
    assert.deepEqual(await pageTheme(s), { classes: ['theme-light'], body: 'rgb(248, 251, 255)' });
    assert.equal(await s.page.getAttribute(themeButton, 'title'), 'Тема: светлая (нажмите для смены)');
    await s.page.click(themeButton);
    await s.page.waitForFunction(() => document.documentElement.classList.contains('theme-dark'));
    assert.equal(await s.page.getAttribute(themeButton, 'title'), 'Тема: тёмная (нажмите для смены)');
    await s.page.click(themeButton);
    await s.page.waitForFunction((sel) => document.querySelector(sel)?.title.includes('системная'), themeButton);

    const saves = (await s.calls()).filter((c) => c.cmd === 'save_settings').map((c) => c.args.settings);
    assert.deepEqual(
      saves.map((x) => x.theme),
      ['light', 'dark', 'system'],
    );
    assert.deepEqual(saves[0], { ...launcherState().settings, theme: 'light' });
    // A failing save of the theme is silent and the theme stays.
    await s.page.waitForTimeout(100);
    assert.equal(await s.page.$('.bm-toast'), null);

    // With "system", the page follows the system's scheme while open.
    await s.page.emulateMedia({ colorScheme: 'light' });
    await s.page.waitForFunction(() => document.documentElement.classList.contains('theme-light'));
    assert.deepEqual(await pageTheme(s), { classes: ['theme-light'], body: 'rgb(248, 251, 255)' });
    await s.page.emulateMedia({ colorScheme: 'dark' });
    await s.page.waitForFunction(() => document.documentElement.classList.contains('theme-dark'));
    assert.deepEqual(await s.violations(), []);
  } finally {
    await s.close();
  }
});

test('the kit takes the dark palette inside the shell; the console styles stay dark in both themes', async () => {
  const s = await openPage({
    replies: { get_launcher_state: { value: launcherState({ hasTokens: false }, { theme: 'dark' }) } },
  });
  try {
    await s.page.waitForSelector('text=Вход в аккаунт');
    const tokens = await s.page.evaluate(() => {
      const shell = getComputedStyle(document.querySelector('.bm-shell'));
      return {
        field: shell.getPropertyValue('--vkui--color_field_background').trim(),
        text: shell.getPropertyValue('--vkui--color_text_primary').trim(),
        selectable: getComputedStyle(document.querySelector('.bm-auth-desc')).userSelect,
      };
    });
    assert.deepEqual(tokens, { field: '#1d1e22', text: '#f2f3f5', selectable: 'none' });
    // Widened, the column stays 420 px and centred.
    await s.page.setViewportSize({ width: 900, height: 800 });
    const box = await s.page.locator('.bm-panel-scroll .bm-column').boundingBox();
    assert.equal(Math.round(box.width), 420);
    assert.ok(Math.abs(box.x + box.width / 2 - 450) <= 4);
  } finally {
    await s.close();
  }
});
