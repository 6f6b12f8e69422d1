// The whole root state: the shared fields and every feature's slice. A new
// feature adds its slice here, in one line.

import { initialBaseState, type RootState } from '../core/rootState';
import { initialBackupState } from '../features/backup/state';
import { initialCrashState } from '../features/crash/state';
import { initialModsState } from '../features/mods/state';
import { initialPlayState } from '../features/play/state';
import { initialScreenshotsState } from '../features/screenshots/state';
import { initialServerState } from '../features/server/state';
import { initialSessionState } from '../features/session/state';
import { initialSettingsState } from '../features/settings/state';
import { initialSkinsState } from '../features/skins/state';
import { initialUpdateState } from '../features/update/state';

export function initialRootState(systemPrefersDark: boolean): RootState {
  return {
    ...initialBaseState(systemPrefersDark),
    ...initialSessionState(),
    ...initialPlayState(),
    ...initialCrashState(),
    ...initialSettingsState(),
    ...initialServerState(),
    ...initialSkinsState(),
    ...initialModsState(),
    ...initialScreenshotsState(),
    ...initialBackupState(),
    ...initialUpdateState(),
  };
}
