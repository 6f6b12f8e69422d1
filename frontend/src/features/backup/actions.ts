import { isObject, type FeatureContext } from '../../core/context';
import { BACKUP_TEXT } from './logic';

export function createBackupActions(ctx: FeatureContext) {
  const { get, set, invoke, showToast, exclusive } = ctx;

  async function loadBackupMeta(): Promise<void> {
    try {
      const meta = await invoke('get_cloud_backup_meta');
      set({ backupMeta: isObject(meta) ? meta : null });
    } catch {
      // silent
    }
  }

  /** One cloud action at a time, none while the game runs. */
  function cloudAction(kind: 'save' | 'restore', work: () => Promise<void>): Promise<void> {
    if (get().gameRunning) return Promise.resolve();
    return exclusive('cloudAction', work, kind);
  }

  function backupToCloud(): Promise<void> {
    return cloudAction('save', async () => {
      const answer = await invoke('backup_cloud_profile');
      if (isObject(answer)) set({ backupMeta: answer });
      showToast(BACKUP_TEXT.saved(answer), 'success');
    });
  }

  function restoreFromCloud(): Promise<void> {
    return cloudAction('restore', async () => {
      showToast(BACKUP_TEXT.restored(await invoke('restore_cloud_profile')), 'success');
    });
  }

  return { loadBackupMeta, backupToCloud, restoreFromCloud };
}

export type BackupActions = ReturnType<typeof createBackupActions>;

declare module '../../core/controller' {
  interface Controller {
    backup: BackupActions;
  }
}
