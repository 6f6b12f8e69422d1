import { describe, expect, it } from 'vitest';
import { setup, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

const skinned = { allowed: true, nickname: 'Steve', skinUrl: 'https://t/old.png', skinModel: 'slim' };

function deferred() {
  let resolve!: (v: unknown) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('import by nickname', () => {
  it.each([
    // input, sent username (null: refused in the page)
    ['ab', null],
    ['  abc  ', 'abc'],
    ['Notch', 'Notch'],
    ['no spaces', null],
  ])('%j sends %j', async (input, sent) => {
    const { ctl, core, state } = setup({ import_skin_by_username: { skinUrl: 'https://t/n.png', importedFrom: 'Notch' } });
    ctl.store.set({ session: skinned });
    ctl.skins.setSkinImportNick(input);
    await ctl.skins.importSkinByNick();
    if (sent === null) {
      expect(core.cmds()).toEqual([]);
      expect(state().toast).toMatchObject({ variant: 'error', message: 'Введите ник Minecraft (3–16 символов: латиница, цифры, _)' });
      expect(state().skinImportNick).toBe(input);
    } else {
      expect(core.argsOf('import_skin_by_username')).toEqual([{ username: sent }]);
      expect(state().session).toMatchObject({ skinUrl: 'https://t/n.png', skinModel: 'slim' });
      expect(state()).toMatchObject({ skinImportNick: '', skinImporting: false });
      expect(state().toast).toMatchObject({ variant: 'success', message: 'Скин игрока Notch загружен' });
    }
  });

  it('cuts the input at 16 characters', () => {
    const { ctl, state } = setup();
    ctl.skins.setSkinImportNick('a'.repeat(17));
    expect(state().skinImportNick).toBe('a'.repeat(16));
  });

  it.each([
    // answer of the core, toast, session skinUrl afterwards
    [{ error: 'Некорректный ответ сервера' }, ['error', 'Некорректный ответ сервера'], 'https://t/old.png'],
    [{ skinModel: 'default' }, ['success', 'Скин игрока abc загружен'], null],
    [{ skinUrl: 'https://t/n.png', error: '' }, ['success', 'Скин игрока abc загружен'], 'https://t/n.png'],
  ])('answer %j', async (answer, [variant, message], skinUrl) => {
    const { ctl, state } = setup({ import_skin_by_username: answer });
    ctl.store.set({ session: skinned, skinImportNick: 'abc' });
    await ctl.skins.importSkinByNick();
    expect(state().toast).toMatchObject({ variant, message });
    expect(state().session?.skinUrl).toBe(skinUrl);
    expect(state().skinImporting).toBe(false);
  });

  it('is stopped by a running import or upload, and changes no cleared session', async () => {
    const answer = deferred();
    const { ctl, core, state } = setup({ import_skin_by_username: () => answer.promise });
    ctl.store.set({ session: skinned, skinImportNick: 'abc' });
    const first = ctl.skins.importSkinByNick();
    await ctl.skins.importSkinByNick();
    expect(core.argsOf('import_skin_by_username')).toHaveLength(1);
    ctl.store.set({ session: null }); // logout meanwhile
    answer.resolve({ skinUrl: 'https://t/n.png' });
    await first;
    expect(state().session).toBeNull();
    expect(state().toast?.variant).toBe('success');

    ctl.store.set({ skinBusy: true });
    await ctl.skins.importSkinByNick();
    expect(core.argsOf('import_skin_by_username')).toHaveLength(1);
  });
});

describe('model switch', () => {
  it('shows the new model at once and keeps it on success', async () => {
    const answer = deferred();
    const { ctl, core, state } = setup({ upload_skin: () => answer.promise });
    ctl.store.set({ session: skinned, skinBusy: true }); // not blocked by a running upload
    const done = ctl.skins.setSkinModel('default');
    expect(state().session?.skinModel).toBe('default');
    expect(core.argsOf('upload_skin')).toEqual([{ pngBase64: '', model: 'default' }]);
    answer.resolve({ skinModel: 'default' });
    await done;
    expect(state().session?.skinModel).toBe('default');
    expect(state().toast).toBeNull();
  });

  it.each([
    // reply of upload_skin, model afterwards, error toast
    [() => Promise.reject('Не удалось загрузить скин'), 'slim', 'Не удалось загрузить скин'],
    [() => ({ error: 'Некорректный ответ сервера' }), 'slim', 'Некорректный ответ сервера'],
    [() => ({ skinModel: 'slim' }), 'slim', null], // the service kept its own
    [() => ({}), 'default', null],
  ])('%#: answered, the model is %s', async (reply, model, error) => {
    const { ctl, state } = setup({ upload_skin: reply });
    ctl.store.set({ session: skinned });
    await ctl.skins.setSkinModel('default');
    expect(state().session?.skinModel).toBe(model);
    expect(state().toast?.message ?? null).toBe(error);
  });

  it('sends nothing for the model already chosen', async () => {
    const { ctl, core } = setup();
    ctl.store.set({ session: { allowed: true } });
    await ctl.skins.setSkinModel('default');
    ctl.store.set({ session: skinned });
    await ctl.skins.setSkinModel('slim');
    expect(core.cmds()).toEqual([]);
  });
});

describe('upload and reset', () => {
  const png = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0xff])]);

  it.each([
    // answer, session afterwards
    [{ skinUrl: 'https://t/up.png', skinModel: 'default' }, { skinUrl: 'https://t/up.png', skinModel: 'default' }],
    [{ skinUrl: 'https://t/up.png' }, { skinUrl: 'https://t/up.png', skinModel: 'slim' }], // the model sent
    [{}, { skinUrl: null, skinModel: 'slim' }],
  ])('upload answered %j', async (answer, after) => {
    const { ctl, core, state } = setup({ upload_skin: answer });
    ctl.store.set({ session: skinned });
    await ctl.skins.uploadSkinFile(png);
    expect(core.argsOf('upload_skin')).toEqual([{ pngBase64: 'iVBOR/8=', model: 'slim' }]);
    expect(state().session).toMatchObject(after);
    expect(state().toast).toMatchObject({ variant: 'success', message: 'Скин обновлён! Он применится при следующем входе на сервер.' });
    expect(state().skinBusy).toBe(false);
  });

  it('runs one upload at a time and shows a failure', async () => {
    const answer = deferred();
    const { ctl, core, state } = setup({ upload_skin: () => answer.promise });
    ctl.store.set({ session: skinned });
    const first = ctl.skins.uploadSkinFile(png);
    await Promise.resolve();
    await ctl.skins.uploadSkinFile(png);
    await ctl.skins.resetSkin();
    expect(core.cmds()).toEqual(['upload_skin']);
    answer.reject('Файл не является PNG');
    await first;
    expect(state()).toMatchObject({ skinBusy: false, session: skinned, toast: { variant: 'error', message: 'Файл не является PNG' } });
    await ctl.skins.uploadSkinFile(undefined);
    expect(core.cmds()).toEqual(['upload_skin']);
  });

  it('resets to the standard skin', async () => {
    const { ctl, state } = setup({ delete_skin: { skinUrl: null } });
    ctl.store.set({ session: skinned });
    await ctl.skins.resetSkin();
    expect(state().session).toMatchObject({ skinUrl: null, skinModel: 'default' });
    expect(state().toast).toMatchObject({ variant: 'info', message: 'Скин сброшен на стандартный' });
  });

  it('says nothing when the game folder does not open', async () => {
    const { ctl, state } = setup({
      open_game_dir: () => {
        throw 'Не удалось открыть папку: нет';
      },
    });
    await ctl.skins.openGameDir();
    expect(state().toast).toBeNull();
  });
});
