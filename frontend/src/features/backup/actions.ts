import { isObject, type FeatureContext } from '../../core/context';

export function createBackupActions(ctx: FeatureContext) {
  async function loadBackupMeta(): Promise<void> {
    try {
      const meta = await ctx.invoke('get_cloud_backup_meta');
      ctx.set({ backupMeta: isObject(meta) ? meta : null });
    } catch {
      // silent
    }
  }

  return { loadBackupMeta };
}

export type BackupActions = ReturnType<typeof createBackupActions>;

declare module '../../core/controller' {
  interface Controller extends BackupActions {}
}
