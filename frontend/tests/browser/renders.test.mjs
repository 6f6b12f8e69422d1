import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, playerSession } from './fixtures.mjs';

after(closeBrowser);

const counterSource = readFileSync(fileURLToPath(new URL('./render-count.js', import.meta.url)), 'utf8').trim().replace(/;$/, '');
const LINES = 50;

test('a game-log line draws no component again; a progress step draws only the play area', async () => {
  const s = await openPage({
    initScript: `(${counterSource})()`,
    replies: {
      get_launcher_state: { value: launcherState() },
      refresh_mc_session: { value: playerSession },
      is_game_running: { value: { running: true, pid: 4321 } },
    },
  });
  try {
    await s.page.waitForSelector('text=Закрыть');
    await s.page.waitForTimeout(800); // entrance motions and the first polls are over
    const measure = async (events) => {
      const before = await s.page.evaluate(() => ({ ...window.__renders }));
      for (const [event, payload] of events) await s.emit(event, payload);
      await s.page.waitForTimeout(100);
      const afterwards = await s.page.evaluate(() => ({ ...window.__renders }));
      return afterwards.renders - before.renders;
    };
    const logRenders = await measure(Array.from({ length: LINES }, (_, i) => ['game-log', `[Client thread/INFO] line ${i}`]));
    console.log(`renders per game-log line: ${logRenders / LINES}`);
    // Nothing on screen shows the console lines, so nothing may draw again for one.
    assert.equal(logRenders, 0);
    const progressRenders = await measure([['launch-progress', { phase: 'Проверка библиотек', percent: 35 }]]);
    console.log(`renders per launch-progress step: ${progressRenders}`);
    assert.ok(progressRenders > 0 && progressRenders < 40, `a progress step drew ${progressRenders} components`);
  } finally {
    await s.close();
  }
});
