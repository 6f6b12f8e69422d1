import type { JsonObject } from '../../core/records';

export interface BackupState {
  backupMeta: JsonObject | null;
  cloudAction: null | 'save' | 'restore';
}

export const initialBackupState = (): BackupState => ({ backupMeta: null, cloudAction: null });

declare module '../../core/rootState' {
  interface RootState extends BackupState {}
}
