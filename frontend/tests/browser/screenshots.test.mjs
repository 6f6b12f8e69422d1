import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './harness.mjs';
import { launcherState, playerSession } from './fixtures.mjs';

after(closeBrowser);

const callsOf = async (s, cmd) => (await s.calls()).filter((c) => c.cmd === cmd);
const shot = (filename, i = 0) => ({ filename, sizeBytes: 1000 + i, modifiedAtMs: Date.UTC(2026, 11, 20, 12, 0) - i * 60_000 });
const link = 'https://brindlemoor.example/s/up-1.webp';

function start(replies, colorScheme) {
  return openPage({
    colorScheme,
    replies: {
      get_launcher_state: { value: launcherState({}, { theme: colorScheme ?? 'light' }) },
      refresh_mc_session: { value: playerSession },
      get_gallery: { value: { items: [] } },
      upload_screenshot: { value: { item: { id: 'up-1', imageUrl: link } } },
      ...replies,
    },
  });
}

/** Opens the panel through the dashboard's card, which starts loading both lists. */
async function openPanel(s) {
  await s.page.click('text=Скриншоты и галерея');
  await s.page.waitForSelector('.bm-shots-segment');
}

/** Pictures drawn by the page itself, as PNG data URLs. */
function drawPictures(s, sizes) {
  return s.page.evaluate((list) => {
    const out = {};
    for (const [name, w, h] of list) {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const g = c.getContext('2d');
      const grad = g.createLinearGradient(0, 0, w, h);
      grad.addColorStop(0, '#2f7d32');
      grad.addColorStop(1, '#8b5cf6');
      g.fillStyle = grad;
      g.fillRect(0, 0, w, h);
      out[name] = { value: c.toDataURL('image/png') };
    }
    return out;
  }, sizes);
}

/** The size of an uploaded picture, as the page decodes it. */
const decodedSize = (s, base64) =>
  s.page.evaluate(
    (b64) =>
      new Promise((resolve, reject) => {
        const img = new Image();
        img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
        img.onerror = () => reject(new Error('not a picture'));
        img.src = `data:image/webp;base64,${b64}`;
      }),
    base64,
  );

test('uploads are re-encoded in the page to fit 1920 × 1080', async () => {
  const sizes = [
    ['wide.png', 3840, 2160],
    ['tall.png', 1000, 3000],
    ['small.png', 800, 600],
  ];
  const s = await start({ list_local_screenshots: { value: sizes.map(([n], i) => shot(n, i)) } });
  try {
    await s.setReply('read_local_screenshot', { byArg: 'filename', table: await drawPictures(s, sizes) });
    await openPanel(s);
    await s.page.waitForFunction(() => document.querySelectorAll('.bm-shot-card__media img').length === 3);
    const cards = await s.page.$$('.bm-shot-card');
    const expected = { 'wide.png': [1920, 1080], 'tall.png': [360, 1080], 'small.png': [800, 600] };
    for (let i = 0; i < cards.length; ++i) {
      await cards[i].$('button:has-text("Ссылка")').then((b) => b.click());
      await s.page.waitForFunction((n) => window.__mock.calls.filter((c) => c.cmd === 'upload_screenshot').length === n, i + 1);
      await s.page.waitForSelector('.bm-toast--success >> text=Прямая ссылка на скриншот скопирована');
    }
    const uploads = await callsOf(s, 'upload_screenshot');
    for (const [i, [name]] of sizes.entries()) {
      assert.deepEqual(await decodedSize(s, uploads[i].args.imageBase64), expected[name], name);
      assert.equal(uploads[i].args.publishToGallery, false);
    }
    assert.deepEqual((await callsOf(s, '(clipboard)')).map((c) => c.args.text), [link, link, link]);
    assert.deepEqual(s.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  } finally {
    await s.close();
  }
});

for (const theme of ['light', 'dark']) {
  test(`the local tab: 12 cards of 20, placeholders while a picture cannot be read, ${theme} theme`, async () => {
    const list = Array.from({ length: 20 }, (_, i) => shot(`2026-12-20_12.${String(i).padStart(2, '0')}.png`, i));
    const s = await start({ list_local_screenshots: { value: list }, read_local_screenshot: { error: 'Не удалось прочитать скриншот: gone' } }, theme);
    try {
      await s.setReply('read_local_screenshot', {
        byArg: 'filename',
        table: { ...(await drawPictures(s, [[list[0].filename, 1280, 720]])) },
      });
      await openPanel(s);
      await s.page.waitForFunction(() => document.querySelectorAll('.bm-shot-card').length === 12);
      assert.equal(await s.page.textContent('[role="tab"][aria-selected="true"] .bm-count-pill'), '20');
      await s.page.waitForSelector('.bm-shot-card:first-child img');
      // The others answer nothing readable: a spinner stays and both buttons are disabled.
      const second = (await s.page.$$('.bm-shot-card'))[1];
      assert.ok(await second.$('.bm-shot-card__placeholder .vkuiSpinner__host, .bm-shot-card__placeholder [role="status"], .bm-shot-card__placeholder svg'));
      for (const label of ['Ссылка', 'В галерею']) {
        assert.ok(await second.$eval(`button:has-text("${label}")`, (b) => b.disabled || b.getAttribute('aria-disabled') === 'true'), label);
      }
      assert.equal((await callsOf(s, 'read_local_screenshot')).length, 12, 'only the drawn cards read their pictures');
      const date = await s.page.textContent('.bm-shot-card:first-child .bm-shot-card__date');
      assert.match(date, /^20 дек\., \d\d:\d\d$/);
      await s.page.waitForTimeout(500);
      await s.screenshot(`screenshots-local-${theme}`);
    } finally {
      await s.close();
    }
  });
}

test('captions: blanks are sent empty, 90 characters at most, a publication empties it and reloads', async () => {
  const s = await start({ list_local_screenshots: { value: [shot('base.png')] } });
  try {
    await s.setReply('read_local_screenshot', { byArg: 'filename', table: await drawPictures(s, [['base.png', 640, 360]]) });
    await openPanel(s);
    await s.page.waitForSelector('.bm-shot-card img');
    const input = '.bm-shot-card input';
    await s.page.fill(input, '   ');
    await s.page.click('button:has-text("Ссылка")');
    await s.page.waitForSelector('.bm-toast--success >> text=Прямая ссылка на скриншот скопирована');
    assert.equal((await callsOf(s, 'upload_screenshot'))[0].args.caption, '');
    assert.equal(await s.page.inputValue(input), '   ', 'a link upload keeps the caption');

    const before = (await s.calls()).length;
    await s.page.fill(input, '');
    await s.page.type(input, 'б'.repeat(100));
    assert.equal((await s.page.inputValue(input)).length, 90);
    await s.page.fill(input, '  Замок у реки  ');
    await s.page.click('button:has-text("В галерею")');
    await s.page.waitForSelector('.bm-toast--success >> text=Опубликовано в «Галерее баз» и ссылка скопирована');
    const upload = (await callsOf(s, 'upload_screenshot'))[1];
    assert.equal(upload.args.caption, 'Замок у реки');
    assert.equal(upload.args.publishToGallery, true);
    await s.page.waitForFunction(() => document.querySelector('.bm-shot-card input').value === '');
    const after = (await s.calls()).slice(before).map((c) => c.cmd);
    assert.ok(after.includes('list_local_screenshots') && after.includes('get_gallery'), after.join());

    // An answer without a link: the publication is announced, no copy is claimed.
    await s.setReply('upload_screenshot', { value: { item: {} } });
    const copies = (await callsOf(s, '(clipboard)')).length;
    await s.page.click('button:has-text("В галерею")');
    await s.page.waitForSelector('.bm-toast--success >> text=/^Опубликовано в «Галерее баз»$/');
    assert.equal((await callsOf(s, '(clipboard)')).length, copies);
  } finally {
    await s.close();
  }
});

test('one upload at a time per card', async () => {
  const s = await start({ list_local_screenshots: { value: [shot('a.png')] }, upload_screenshot: { hold: true } });
  try {
    await s.setReply('read_local_screenshot', { byArg: 'filename', table: await drawPictures(s, [['a.png', 64, 36]]) });
    await openPanel(s);
    await s.page.waitForSelector('.bm-shot-card img');
    await s.page.click('button:has-text("В галерею")');
    await s.page.waitForFunction(() => window.__mock.held.some((h) => h.cmd === 'upload_screenshot'));
    await s.page.click('button:has-text("Ссылка")', { force: true });
    await s.page.waitForTimeout(200);
    assert.equal((await callsOf(s, 'upload_screenshot')).length, 1);
    await s.respondHeld('upload_screenshot', false, 'Сессия Brindlemoor истекла');
    await s.page.waitForSelector('.bm-toast--error >> text=Сессия Brindlemoor истекла');
  } finally {
    await s.close();
  }
});

const galleryItems = [
  { id: 'own/1', imageUrl: 'http://127.0.0.1:9/own.png', caption: 'Моя база', authorName: 'steve_ct', createdAt: Date.UTC(2026, 11, 1, 9, 30) },
  { id: 2, imageUrl: 'http://127.0.0.1:9/alex.png', caption: '', authorName: 'Alex', createdAt: '2026-11-30T18:00:00Z' },
];

/** Title and icon box of the empty card, each beside a plain one of the same classes put next to it. */
function emptyCardLook(s) {
  return s.page.evaluate(() => {
    const card = document.querySelector('.bm-shots-empty');
    const probe = document.createElement('div');
    probe.className = 'bm-card';
    probe.innerHTML = '<div class="bm-section-title">x</div><span class="bm-nav-card__icon"></span>';
    card.parentElement.append(probe);
    const look = (el) => {
      const cs = getComputedStyle(el);
      return { color: cs.color, background: cs.backgroundColor };
    };
    const out = {
      title: look(card.querySelector('.bm-section-title')).color,
      plainTitle: look(probe.firstElementChild).color,
      icon: look(card.querySelector('.bm-nav-card__icon')),
      plainIcon: look(probe.lastElementChild),
      iconClasses: card.querySelector('.bm-nav-card__icon').className,
    };
    probe.remove();
    return out;
  });
}

for (const theme of ['light', 'dark']) {
  test(`the gallery tab: empty at once, then the delete rule and copy, ${theme} theme`, async () => {
    const s = await start({ list_local_screenshots: { value: [] } }, theme);
    try {
      await openPanel(s);
      await s.page.waitForSelector('text=Скриншотов пока нет');
      const local = await emptyCardLook(s);
      assert.equal(local.title, local.plainTitle, 'the title is a plain section title');
      assert.deepEqual([local.iconClasses, local.icon], ['bm-nav-card__icon', local.plainIcon], 'the icon box is a plain one');
      await s.page.waitForTimeout(900);
      await s.screenshot(`screenshots-empty-${theme}`);
      const loads = (await callsOf(s, 'get_gallery')).length;
      await s.page.click('[role="tab"]:has-text("Галерея баз")');
      await s.page.waitForSelector('text=Галерея сервера пока пуста');
      const gallery = await emptyCardLook(s);
      assert.deepEqual([gallery.title, gallery.iconClasses, gallery.icon], [gallery.plainTitle, 'bm-nav-card__icon', gallery.plainIcon]);
      assert.equal((await callsOf(s, 'get_gallery')).length, loads, 'switching tabs loads nothing');

      // Pictures the page can draw, in place of the loopback addresses.
      const pictures = await drawPictures(s, [['own', 960, 540], ['alex', 1280, 720]]);
      const drawn = [{ ...galleryItems[0], imageUrl: pictures.own.value }, { ...galleryItems[1], imageUrl: pictures.alex.value }];
      await s.setReply('get_gallery', { value: { items: drawn } });
      await s.page.click('button[title="Назад"] >> visible=true');
      await openPanel(s);
      await s.page.click('[role="tab"]:has-text("Галерея баз")');
      await s.page.waitForFunction(() => document.querySelectorAll('.bm-shot-card').length === 2);
      const cards = await s.page.$$('.bm-shot-card');
      assert.ok(await cards[0].$('button[aria-label="Удалить"]'), 'own item, another letter case');
      assert.equal(await cards[1].$('button[aria-label="Удалить"]'), null, 'another player');
      assert.equal(await cards[1].$('.bm-shot-card__caption'), null);
      assert.equal(await cards[1].$eval('img', (i) => i.alt), 'Alex', 'no caption: the author names the picture');
      assert.equal(await cards[0].$eval('img', (i) => i.loading), 'lazy');

      await cards[1].$('button[aria-label="Скопировать ссылку"]').then((b) => b.click());
      await s.page.waitForSelector('.bm-toast--success >> text=Ссылка на скриншот скопирована');
      assert.equal((await callsOf(s, '(clipboard)')).at(-1).args.text, drawn[1].imageUrl);
      await cards[0].$('.bm-shot-card__media').then((b) => b.click());
      assert.deepEqual((await callsOf(s, 'open_external_url')).at(-1).args, { url: drawn[0].imageUrl });
      await s.page.waitForTimeout(500);
      await s.screenshot(`screenshots-gallery-${theme}`);
    } finally {
      await s.close();
    }
  });
}

test('gallery deletes: administrators see every button, one delete runs at a time', async () => {
  const s = await start({
    refresh_mc_session: { value: { ...playerSession, nickname: null, tier: 'admin' } },
    list_local_screenshots: { value: [] },
    get_gallery: { value: { items: galleryItems } },
    delete_gallery_screenshot: { hold: true },
  });
  try {
    await openPanel(s);
    await s.page.click('[role="tab"]:has-text("Галерея баз")');
    await s.page.waitForFunction(() => document.querySelectorAll('button[aria-label="Удалить"]').length === 2);
    const buttons = await s.page.$$('button[aria-label="Удалить"]');
    await buttons[1].click();
    await s.page.waitForFunction(() => window.__mock.held.some((h) => h.cmd === 'delete_gallery_screenshot'));
    await buttons[0].click();
    await s.page.waitForTimeout(200);
    const deletes = await callsOf(s, 'delete_gallery_screenshot');
    assert.deepEqual(deletes.map((c) => c.args), [{ id: '2' }], 'the second press is ignored; a number id goes as text');
    const before = (await s.calls()).length;
    await s.respondHeld('delete_gallery_screenshot', true, { ok: true });
    await s.page.waitForSelector('.bm-toast--success >> text=Скриншот удалён из галереи');
    const after = (await s.calls()).slice(before).map((c) => c.cmd);
    assert.ok(after.includes('get_gallery') && after.includes('list_local_screenshots'), after.join());

    await s.setReply('delete_gallery_screenshot', { error: 'Можно удалять только свои скриншоты' });
    await buttons[0].click();
    await s.page.waitForSelector('.bm-toast--error >> text=Можно удалять только свои скриншоты');
    assert.deepEqual((await callsOf(s, 'delete_gallery_screenshot')).at(-1).args, { id: 'own/1' });
  } finally {
    await s.close();
  }
});
