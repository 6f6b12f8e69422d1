import { unlessAnswerError } from '../../core/answerError';
import type { FeatureContext } from '../../core/context';
import type { McSessionResponse } from '../../core/records';
import {
  IMPORT_NICK_INVALID,
  IMPORT_NICK_MAX,
  RESET_DONE,
  UPLOAD_DONE,
  afterImport,
  afterReset,
  afterUpload,
  bytesToBase64,
  currentSkinModel,
  importNick,
  importToast,
  modelAfterSwitch,
  type SkinModel,
} from './logic';

export function createSkinsActions(ctx: FeatureContext) {
  const { get, set, invoke, showToast, loud, exclusive } = ctx;

  // A session cleared meanwhile (logout) stays cleared.
  function patchSession(change: (s: McSessionResponse) => McSessionResponse): void {
    set((s) => (s.session ? { session: change(s.session) } : {}));
  }

  function setSkinImportNick(text: string): void {
    set({ skinImportNick: text.slice(0, IMPORT_NICK_MAX) });
  }

  async function importSkinByNick(event?: { preventDefault(): void }): Promise<void> {
    event?.preventDefault();
    const nick = importNick(get().skinImportNick);
    if (!nick) {
      showToast(IMPORT_NICK_INVALID, 'error');
      return;
    }
    if (get().skinBusy) return;
    await exclusive('skinImporting', async () => {
      const answer = await unlessAnswerError(invoke('import_skin_by_username', { username: nick }));
      patchSession((s) => afterImport(s, answer));
      set({ skinImportNick: '' });
      showToast(importToast(answer, nick), 'success');
    });
  }

  /** Shown at once; put back when the core refuses. */
  async function setSkinModel(model: SkinModel): Promise<void> {
    const previous = currentSkinModel(get().session);
    if (model === previous) return;
    patchSession((s) => ({ ...s, skinModel: model }));
    try {
      const answer = await unlessAnswerError(invoke('upload_skin', { pngBase64: '', model }));
      const kept = modelAfterSwitch(model, answer);
      if (kept !== model) patchSession((s) => ({ ...s, skinModel: kept }));
    } catch (error) {
      patchSession((s) => ({ ...s, skinModel: previous }));
      loud(error);
    }
  }

  function uploadSkinFile(file: Blob | null | undefined): Promise<void> {
    if (!file) return Promise.resolve();
    return exclusive('skinBusy', async () => {
      const pngBase64 = bytesToBase64(new Uint8Array(await file.arrayBuffer()));
      const model = currentSkinModel(get().session);
      const answer = await unlessAnswerError(invoke('upload_skin', { pngBase64, model }));
      patchSession((s) => afterUpload(s, answer, model));
      showToast(UPLOAD_DONE, 'success');
    });
  }

  function resetSkin(): Promise<void> {
    return exclusive('skinBusy', async () => {
      await unlessAnswerError(invoke('delete_skin'));
      patchSession(afterReset);
      showToast(RESET_DONE, 'info');
    });
  }

  async function openGameDir(): Promise<void> {
    try {
      await invoke('open_game_dir');
    } catch {
      // silent: nothing to tell the player
    }
  }

  return { setSkinImportNick, importSkinByNick, setSkinModel, uploadSkinFile, resetSkin, openGameDir };
}

export type SkinsActions = ReturnType<typeof createSkinsActions>;

declare module '../../core/controller' {
  interface Controller {
    skins: SkinsActions;
  }
}
