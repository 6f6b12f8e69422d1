import type { DownloadProgress, UpdateCheckResult } from '../../core/records';

export interface UpdateState {
  /** The last check's answer when it offers an update. */
  availableUpdate: UpdateCheckResult | null;
  updateCheckedOnce: boolean;
  manualCheckBusy: boolean;
  updateInstalling: boolean;
  updateProgress: Partial<DownloadProgress> | null;
}

export const initialUpdateState = (): UpdateState => ({
  availableUpdate: null,
  updateCheckedOnce: false,
  manualCheckBusy: false,
  updateInstalling: false,
  updateProgress: null,
});

declare module '../../core/rootState' {
  interface RootState extends UpdateState {}
}
