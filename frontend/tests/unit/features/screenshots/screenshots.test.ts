import { describe, expect, it, vi } from 'vitest';
import { encodeForUpload } from '../../../../src/features/screenshots/encode';
import {
  formatShotDate,
  galleryItemsOf,
  mayDeleteGalleryItem,
  uploadedLink,
  uploadSize,
} from '../../../../src/features/screenshots/logic';
import { settle, setup, useFakeTimers } from '../../support/fakeCore';

vi.mock('../../../../src/features/screenshots/encode', () => ({ encodeForUpload: vi.fn(async () => 'V0VCUA==') }));

useFakeTimers();

const shot = (filename: string, modifiedAtMs = 1) => ({ filename, sizeBytes: 10, modifiedAtMs });
const link = 'https://brindlemoor.example/s/abc.webp';

describe('screenshot logic', () => {
  it('formats times and drops values without a date', () => {
    const pad = (n: number) => String(n).padStart(2, '0');
    const at = new Date(2026, 0, 5, 7, 3);
    expect(formatShotDate(at.getTime())).toBe(`5 янв., ${pad(at.getHours())}:${pad(at.getMinutes())}`);
    expect(formatShotDate('2026-03-09T18:45:00')).toBe('9 мар., 18:45');
    for (const v of [undefined, null, 0, '', 'вчера', Number.NaN, {}, true]) expect(formatShotDate(v)).toBeNull();
  });

  it('lets administrators and authors delete', () => {
    const cases: [Record<string, unknown> | null, Record<string, unknown>, boolean][] = [
      [null, { authorName: 'Steve_CT' }, false],
      [{ allowed: true, nickname: 'steve_ct' }, { authorName: 'Steve_CT' }, true],
      [{ allowed: true, nickname: 'Steve_CT' }, { authorName: 'Alex' }, false],
      [{ allowed: true, nickname: 'Steve_CT' }, {}, false],
      [{ allowed: true, nickname: '' }, { authorName: '' }, false],
      [{ allowed: true, nickname: null }, { authorName: 'Alex' }, false],
      [{ allowed: true, nickname: null, tier: 'admin' }, { authorName: 'Alex' }, true],
      [{ allowed: true, nickname: 'Steve_CT', tier: 'vip' }, { authorName: 'Alex' }, false],
    ];
    for (const [session, item, may] of cases) expect(mayDeleteGalleryItem(session as never, item), JSON.stringify([session, item])).toBe(may);
  });

  it('reads the pass-through answers with care', () => {
    expect(galleryItemsOf({ items: [{ id: 1 }, 'x', null, [], { id: 2 }] })).toEqual([{ id: 1 }, { id: 2 }]);
    for (const bad of [null, [], 'x', {}, { items: {} }, { error: 'Галерея недоступна' }]) expect(galleryItemsOf(bad)).toBeNull();
    expect(uploadedLink({ item: { imageUrl: link } })).toBe(link);
    for (const bad of [null, {}, { item: null }, { item: {} }, { item: { imageUrl: '' } }, { item: { imageUrl: 5 } }, { imageUrl: link }])
      expect(uploadedLink(bad)).toBeNull();
  });

  it('shrinks pictures to fit 1920 × 1080 and never enlarges them', () => {
    const cases: [number, number, number, number][] = [
      [3840, 2160, 1920, 1080],
      [1000, 3000, 360, 1080],
      [800, 600, 800, 600],
      [1920, 1080, 1920, 1080],
      [4000, 1000, 1920, 480],
      [5000, 1, 1920, 1],
      [0, 0, 1, 1],
    ];
    for (const [w, h, ew, eh] of cases) expect(uploadSize(w, h), `${w}x${h}`).toEqual({ width: ew, height: eh });
  });
});

describe('screenshot lists', () => {
  it('replaces a list only with an answer of the right shape', async () => {
    let local: unknown = [shot('a.png')];
    let gallery: unknown = { items: [{ id: 'g1' }] };
    const { ctl, state } = setup({
      list_local_screenshots: () => local,
      get_gallery: () => gallery,
    });
    await ctl.start();
    await ctl.screenshots.loadGallery();
    expect(state().localScreenshots).toEqual([shot('a.png')]);
    expect(state().galleryItems).toEqual([{ id: 'g1' }]);
    for (const bad of [{ error: 'x' }, null, 'text']) {
      local = bad;
      gallery = bad;
      await ctl.screenshots.loadLocalScreenshots();
      await ctl.screenshots.loadGallery();
    }
    local = () => {
      throw 'Не удалось прочитать папку скриншотов: Permission denied';
    };
    gallery = () => {
      throw 'Галерея недоступна: timeout';
    };
    await ctl.screenshots.loadLocalScreenshots();
    await ctl.screenshots.loadGallery();
    expect(state().localScreenshots).toEqual([shot('a.png')]);
    expect(state().galleryItems).toEqual([{ id: 'g1' }]);
    expect(state().localScreenshotsLoading).toBe(false);
    expect(state().galleryLoading).toBe(false);
    expect(state().toast).toBeNull(); // the lists load silently
  });

  it('shows the loading flags while the calls run', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { ctl, state } = setup({ get_gallery: async () => (await gate, { items: [] }) });
    const loading = ctl.screenshots.loadGallery();
    expect(state().galleryLoading).toBe(true);
    release();
    await loading;
    expect(state().galleryLoading).toBe(false);
  });
});

describe('uploads', () => {
  async function started(replies: Record<string, unknown>, extra = {}) {
    const s = setup({ list_local_screenshots: [shot('a.png')], get_gallery: { items: [] }, ...replies }, extra);
    await s.ctl.start();
    await settle();
    s.core.calls.length = 0;
    return s;
  }

  it('a link upload trims the caption, copies the link and reloads nothing', async () => {
    const { ctl, core, clipboard, state } = await started({ upload_screenshot: { item: { imageUrl: link } } });
    expect(await ctl.screenshots.uploadScreenshot('data:image/png;base64,AA==', '  моя база  ', false)).toBe(true);
    expect(vi.mocked(encodeForUpload)).toHaveBeenLastCalledWith('data:image/png;base64,AA==');
    expect(core.argsOf('upload_screenshot')).toEqual([{ imageBase64: 'V0VCUA==', caption: 'моя база', publishToGallery: false }]);
    expect(clipboard).toEqual([link]);
    expect(state().toast).toMatchObject({ message: 'Прямая ссылка на скриншот скопирована', variant: 'success' });
    expect(core.cmds()).toEqual(['upload_screenshot']);
  });

  it('a publication sends a blank caption as empty and reloads both lists', async () => {
    const { ctl, core, clipboard, state } = await started({ upload_screenshot: { item: { imageUrl: link } } });
    expect(await ctl.screenshots.uploadScreenshot('data:image/png;base64,AA==', '   ', true)).toBe(true);
    expect(core.argsOf('upload_screenshot')[0]).toEqual({ imageBase64: 'V0VCUA==', caption: '', publishToGallery: true });
    expect(clipboard).toEqual([link]);
    expect(state().toast?.message).toBe('Опубликовано в «Галерее баз» и ссылка скопирована');
    expect(core.cmds().slice(1).sort()).toEqual(['get_gallery', 'list_local_screenshots']);
  });

  it('claims a copied link only when one was copied', async () => {
    const cases: { answer: unknown; publish: boolean; clipboardFails?: boolean; toast: string; variant: string; copied: string[] }[] = [
      { answer: { item: {} }, publish: true, toast: 'Опубликовано в «Галерее баз»', variant: 'success', copied: [] },
      { answer: { item: { imageUrl: link } }, publish: true, clipboardFails: true, toast: 'Опубликовано в «Галерее баз»', variant: 'success', copied: [] },
      { answer: { item: {} }, publish: false, toast: 'Не удалось скопировать ссылку', variant: 'error', copied: [] },
      { answer: { error: 'Некорректный ответ сервера' }, publish: false, toast: 'Некорректный ответ сервера', variant: 'error', copied: [] },
      { answer: { item: { imageUrl: link } }, publish: false, clipboardFails: true, toast: 'Не удалось скопировать ссылку', variant: 'error', copied: [] },
    ];
    for (const c of cases) {
      const copied: string[] = [];
      const clipboardWrite = async (text: string) => {
        if (c.clipboardFails) throw new Error('denied');
        copied.push(text);
      };
      const { ctl, state } = await started({ upload_screenshot: c.answer }, { clipboardWrite });
      expect(await ctl.screenshots.uploadScreenshot('data:,', '', c.publish), JSON.stringify(c)).toBe(true);
      expect(state().toast, JSON.stringify(c)).toMatchObject({ message: c.toast, variant: c.variant });
      expect(copied).toEqual(c.copied);
    }
  });

  it('shows encoding and upload failures', async () => {
    const { ctl, core, state } = await started({
      upload_screenshot: () => {
        throw 'Требуется вход через Brindlemoor';
      },
    });
    vi.mocked(encodeForUpload).mockRejectedValueOnce(new Error('Не удалось прочитать изображение'));
    expect(await ctl.screenshots.uploadScreenshot('data:,', 'x', true)).toBe(false);
    expect(state().toast).toMatchObject({ message: 'Error: Не удалось прочитать изображение', variant: 'error' });
    expect(core.cmds()).toEqual([]);
    expect(await ctl.screenshots.uploadScreenshot('data:,', 'x', true)).toBe(false);
    expect(state().toast).toMatchObject({ message: 'Требуется вход через Brindlemoor', variant: 'error' });
    expect(core.cmds()).toEqual(['upload_screenshot']); // nothing reloads after a failure
  });
});

describe('gallery actions', () => {
  it('copies a link, deletes with a reload, opens the original', async () => {
    let deleteReply: () => unknown = () => ({ ok: true });
    const { ctl, core, clipboard, state } = setup({
      delete_gallery_screenshot: () => deleteReply(),
      open_external_url: () => {
        throw 'Не удалось открыть ссылку: no handler';
      },
      open_screenshots_dir: () => {
        throw 'Не удалось открыть папку скриншотов: no handler';
      },
    });
    await ctl.screenshots.copyGalleryLink(link);
    expect(clipboard).toEqual([link]);
    expect(state().toast).toMatchObject({ message: 'Ссылка на скриншот скопирована', variant: 'success' });
    await ctl.screenshots.copyGalleryLink('');
    expect(state().toast).toMatchObject({ message: 'Не удалось скопировать ссылку', variant: 'error' });

    expect(await ctl.screenshots.deleteGalleryScreenshot('a/b')).toBe(true);
    expect(core.argsOf('delete_gallery_screenshot')).toEqual([{ id: 'a/b' }]);
    expect(state().toast).toMatchObject({ message: 'Скриншот удалён из галереи', variant: 'success' });
    expect(core.cmds()).toEqual(expect.arrayContaining(['list_local_screenshots', 'get_gallery']));
    deleteReply = () => {
      throw 'Можно удалять только свои скриншоты';
    };
    core.calls.length = 0;
    expect(await ctl.screenshots.deleteGalleryScreenshot('x')).toBe(false);
    expect(state().toast).toMatchObject({ message: 'Можно удалять только свои скриншоты', variant: 'error' });
    expect(core.cmds()).toEqual(['delete_gallery_screenshot']);

    await ctl.screenshots.openGalleryImage(link);
    expect(core.argsOf('open_external_url')).toEqual([{ url: link }]);
    expect(state().toast).toMatchObject({ message: 'Не удалось открыть ссылку: no handler', variant: 'error' });
    ctl.hideToast();
    await ctl.screenshots.openScreenshotsDir();
    expect(state().toast).toBeNull(); // the folder buttons fail silently
  });
});
