import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './harness.mjs';

after(closeBrowser);

test('the page asks for the launcher state, then shows the window', async () => {
  const s = await openPage({ replies: { get_launcher_state: { value: { appVersion: '1.0.16', hasTokens: false } } } });
  try {
    await s.page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'show_main_window'));
    const cmds = (await s.calls()).map((c) => c.cmd);
    assert.equal(cmds[0], 'get_launcher_state');
    assert.ok(cmds.indexOf('show_main_window') > 0);
    assert.deepEqual(await s.violations(), []);
  } finally {
    await s.close();
  }
});
