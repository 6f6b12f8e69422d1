import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, playerSession } from './fixtures.mjs';

const fixtures = fileURLToPath(new URL('../../../tests/fixtures/skins/', import.meta.url));
const colours = JSON.parse(readFileSync(`${fixtures}colours.json`, 'utf8'));
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

// The textures on a loopback host of their own: "/cors/..." lets the page read
// them, "/plain/..." does not.
let textures;
let textureBase;
before(async () => {
  textures = createServer((req, res) => {
    const [, mode, name] = req.url.split('/');
    let body;
    try {
      body = readFileSync(`${fixtures}${name}`);
    } catch {
      res.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': 'image/png' };
    if (mode === 'cors') headers['Access-Control-Allow-Origin'] = '*';
    res.writeHead(200, headers).end(body);
  });
  await new Promise((r) => textures.listen(0, '127.0.0.1', r));
  textureBase = `http://127.0.0.1:${textures.address().port}`;
});
after(async () => {
  await closeBrowser();
  await new Promise((r) => textures.close(r));
});

const callsOf = async (s, cmd) => (await s.calls()).filter((c) => c.cmd === cmd);

const BOX = { head: 1, hat: 2, torso: 3, rightArm: 4, leftArm: 5, rightLeg: 6, leftLeg: 7 };

/** The colour of a face picture's pixel (x, y), read back from its data address. */
function facePixel(s, box, face, x, y) {
  return s.page.evaluate(
    async ([n, f, px, py]) => {
      const el = document.querySelector(`.bm-skin3d__figure > .bm-mc-box:nth-child(${n}) .bm-mc-face--${f}`);
      const url = el && /url\("(.*)"\)/.exec(el.style.backgroundImage)?.[1];
      if (!url) return null;
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return [...ctx.getImageData(px, py, 1, 1).data.slice(0, 3)];
    },
    [BOX[box] ?? box, face, x, y],
  );
}

const rigTransform = (s) => s.page.$eval('.bm-skin3d__rig', (el) => el.style.transform);

function profile(extra = {}) {
  return {
    ...playerSession,
    tier: 'premium',
    playtimeSeconds: 3660,
    lastSeenAt: Date.now() - 30_000,
    stats: { blocksMined: 1200, mobKills: 3, deaths: 1 },
    skinUrl: `${textureBase}/cors/colours-64x64.png`,
    skinModel: 'default',
    capeUrl: `${textureBase}/cors/cape-64x32.png`,
    ...extra,
  };
}

for (const theme of ['light', 'dark']) {
  test(`the profile card and the figure, turned by the mouse and flipped, ${theme} theme`, async () => {
    const s = await openPage({
      replies: {
        get_launcher_state: { value: launcherState({}, { theme }) },
        refresh_mc_session: { value: profile() },
      },
    });
    try {
      await s.page.waitForSelector('.bm-profile-nick >> text=Steve_CT');
      assert.equal(await s.page.textContent('.bm-profile-sub'), 'ID 4242 · p***@example.org');
      assert.equal(await s.page.textContent('.bm-tier-badge.bm-tier-badge--premium'), 'Premium');
      assert.equal(await s.page.textContent('.bm-profile-stats'), 'В игре: 1 ч 1 мин·Последний заход: только что');
      assert.deepEqual(await s.page.$$eval('.bm-stat-chip', (els) => els.map((e) => e.textContent)), [
        '1200блоков',
        '0 кмпути',
        '3мобов',
        '1смертей',
      ]);
      assert.equal(await s.page.textContent('.bm-skin-bar__cape'), 'Плащ Brindlemoor активен');

      // Faces cut from the served texture; the cape's faces too.
      await s.page.waitForFunction(() => document.querySelectorAll('.bm-mc-cape-pivot .bm-mc-face').length === 6);
      assert.deepEqual(await facePixel(s, 'torso', 'front', 4, 6), hex(colours.torso.front));
      assert.deepEqual(await facePixel(s, 'leftArm', 'front', 1, 1), hex(colours.leftArm.front));
      assert.deepEqual(await facePixel(s, 'head', 'back', 4, 4), hex(colours.head.back));
      assert.equal(await s.page.$$eval('.bm-skin3d__figure > .bm-mc-box', (els) => els.length), 7);
      await s.page.waitForFunction(() => document.querySelector('.bm-avatar-canvas')?.style.visibility !== 'hidden');

      await s.page.waitForTimeout(600);
      await s.screenshot(`skins-profile-${theme}`);

      // Drag 100 px right and 100 px down: yaw -26 + 85, pitch clamped at -28.
      const box = await s.page.locator('.bm-skin3d').boundingBox();
      const cx = box.x + box.width / 2;
      const cy = box.y + box.height / 2;
      await s.page.mouse.move(cx, cy);
      await s.page.mouse.down();
      await s.page.mouse.move(cx + 50, cy + 50, { steps: 3 });
      assert.ok(await s.page.$('.bm-skin3d--dragging'), 'dragging while the button is held');
      assert.ok(!(await s.page.$('.bm-skin3d__rig--smooth')), 'no transition while dragging');
      await s.page.mouse.move(cx + 100, cy + 100, { steps: 3 });
      await s.page.mouse.up();
      assert.equal(await rigTransform(s), 'rotateX(-28deg) rotateY(59deg)');
      assert.ok(await s.page.$('.bm-skin3d__rig--smooth'));

      // The flip: to the back, then to the front; its press starts no drag.
      assert.equal(await s.page.textContent('.bm-skin3d__flip'), 'Плащ');
      await s.page.click('.bm-skin3d__flip');
      assert.equal(await rigTransform(s), 'rotateX(-7deg) rotateY(156deg)');
      assert.equal(await s.page.textContent('.bm-skin3d__flip'), 'Спереди');
      assert.ok(!(await s.page.$('.bm-skin3d--dragging')));
      await s.page.waitForTimeout(600);
      await s.screenshot(`skins-back-${theme}`);
      await s.page.click('.bm-skin3d__flip');
      assert.equal(await rigTransform(s), 'rotateX(-7deg) rotateY(-26deg)');
      assert.deepEqual(await s.violations(), []);
    } finally {
      await s.close();
    }
  });
}

test('a texture host without CORS leaves the fallback skin and the avatar icon; a legacy skin mirrors its left limbs', async () => {
  const s = await openPage({
    replies: {
      get_launcher_state: { value: launcherState() },
      refresh_mc_session: { value: profile({ skinUrl: `${textureBase}/plain/colours-64x64.png`, capeUrl: null }) },
    },
  });
  try {
    await s.page.waitForSelector('.bm-skin3d__figure', { state: 'attached' });
    // The fallback's torso front (its rectangle 15, #24a3a9) and no cape, no flip.
    await s.page.waitForTimeout(300);
    assert.deepEqual(await facePixel(s, 'torso', 'front', 4, 6), hex('#24a3a9'));
    assert.equal(await s.page.$('.bm-mc-cape-pivot'), null);
    assert.equal(await s.page.$('.bm-skin3d__flip'), null);
    assert.ok(await s.page.$('.bm-avatar svg'), 'the avatar keeps its icon');
    await s.screenshot('skins-fallback');

    // A new session (the game's exit refreshes it) names a legacy texture the host shares.
    await s.setReply('refresh_mc_session', {
      value: profile({ skinUrl: `${textureBase}/cors/legacy-64x32.png`, capeUrl: null }),
    });
    await s.emit('game-exit', 0);
    const { outerHalf, innerHalf } = colours.legacyArmFront;
    await s.page.waitForFunction(() => document.querySelector('.bm-avatar-canvas')?.style.visibility !== 'hidden');
    await s.page.waitForTimeout(300);
    assert.deepEqual(await facePixel(s, 'rightArm', 'front', 0, 5), hex(outerHalf));
    assert.deepEqual(await facePixel(s, 'leftArm', 'front', 0, 5), hex(innerHalf), 'mirrored');
    assert.deepEqual(await facePixel(s, 'leftArm', 'front', 3, 5), hex(outerHalf));
    assert.deepEqual(await facePixel(s, 'leftLeg', 'front', 1, 1), hex(colours.rightLeg.front));
  } finally {
    await s.close();
  }
});

test('skin actions: import, model switch with rollback, upload twice, reset, game folder', async () => {
  const png = readFileSync(`${fixtures}colours-64x64.png`);
  const s = await openPage({
    replies: {
      get_launcher_state: { value: launcherState() },
      refresh_mc_session: { value: profile({ capeUrl: null }) },
      import_skin_by_username: [
        { value: { error: 'Некорректный ответ сервера' } },
        { value: { skinUrl: `${textureBase}/cors/legacy-64x32.png`, skinModel: 'default', importedFrom: 'Notch' } },
      ],
      upload_skin: { hold: true },
      delete_skin: { value: { skinUrl: null, skinModel: 'default' } },
    },
  });
  try {
    await s.page.waitForSelector('.bm-skin-import-row');
    const input = s.page.locator('.bm-skin-import-row input');
    const submit = s.page.locator('.bm-skin-import-row button[type=submit]');
    assert.ok(await submit.isDisabled(), 'nothing typed: the button is off');

    await input.fill('ab');
    await input.press('Enter');
    await s.page.waitForSelector('.bm-toast--error >> text=Введите ник Minecraft (3–16 символов: латиница, цифры, _)');
    assert.equal((await callsOf(s, 'import_skin_by_username')).length, 0);

    await input.fill('');
    await input.pressSequentially('abcdefghijklmnopq');
    assert.equal(await input.inputValue(), 'abcdefghijklmnop', 'a 17th character cannot be typed');

    // A success status whose body was not JSON: an error, not "loaded".
    await input.fill('  Notch  ');
    await submit.click();
    await s.page.waitForSelector('.bm-toast--error >> text=Некорректный ответ сервера');
    assert.deepEqual((await callsOf(s, 'import_skin_by_username'))[0].args, { username: 'Notch' });
    assert.equal(await input.inputValue(), '  Notch  ');
    await submit.click();
    await s.page.waitForSelector('.bm-toast--success >> text=Скин игрока Notch загружен');
    assert.equal(await input.inputValue(), '');

    // The switch shows the new model before the answer, and goes back on a refusal.
    await s.page.click('.bm-skin-segment__btn >> text=Slim');
    await s.page.waitForSelector('.bm-skin-segment.bm-skin-segment--slim');
    assert.equal(await s.page.getAttribute('.bm-skin-segment__btn--active', 'aria-checked'), 'true');
    assert.equal(await s.page.textContent('.bm-skin-segment__btn--active'), 'Slim');
    assert.deepEqual((await callsOf(s, 'upload_skin'))[0].args, { pngBase64: '', model: 'slim' });
    await s.page.waitForFunction(() =>
      document.querySelector('.bm-skin3d__figure > .bm-mc-box:nth-child(4)')?.style.width === '12px',
    );
    await s.respondHeld('upload_skin', false, 'Не удалось загрузить скин');
    await s.page.waitForSelector('.bm-toast--error >> text=Не удалось загрузить скин');
    await s.page.waitForSelector('.bm-skin-segment:not(.bm-skin-segment--slim)');
    await s.page.click('.bm-skin-segment__btn >> text=Classic');
    assert.equal((await callsOf(s, 'upload_skin')).length, 1, 'the chosen model again sends nothing');

    // The same file twice in a row.
    await s.setReply('upload_skin', { value: { skinUrl: `${textureBase}/cors/colours-64x64.png` } });
    const file = { name: 'skin.png', mimeType: 'image/png', buffer: png };
    const chooser = s.page.locator('.bm-profile-actions input[type=file]');
    assert.equal(await chooser.getAttribute('accept'), 'image/png');
    for (let i = 1; i <= 2; i++) {
      await chooser.setInputFiles(file);
      await s.page.waitForFunction((n) => window.__mock.calls.filter((c) => c.cmd === 'upload_skin').length === n + 1, i);
      await s.page.waitForSelector('.bm-toast--success >> text=Скин обновлён! Он применится при следующем входе на сервер.');
      assert.equal(await chooser.inputValue(), '', 'the chooser is emptied');
    }
    const uploads = await callsOf(s, 'upload_skin');
    assert.deepEqual(uploads[1].args, { pngBase64: png.toString('base64'), model: 'default' });
    assert.deepEqual(uploads[2].args, uploads[1].args);
    await s.page.waitForSelector('button >> text=Скин (PNG)');

    assert.equal(await s.page.getAttribute('.bm-profile-actions__icon-btn', 'title'), 'Сбросить скин');
    await s.page.click('.bm-profile-actions__icon-btn');
    await s.page.waitForSelector('.bm-toast--info >> text=Скин сброшен на стандартный');
    await s.page.waitForSelector('button >> text=Загрузить PNG');
    assert.equal(await s.page.$('.bm-profile-actions__icon-btn'), null);

    await s.page.click('button >> text=Папка игры');
    await s.page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'open_game_dir'));
    await s.screenshot('skins-actions');
    assert.deepEqual(await s.violations(), []);
  } finally {
    await s.close();
  }
});
