import type { LaunchProgress } from '../../core/records';

export interface PlayState {
  launchStarting: boolean;
  gameRunning: boolean;
  launchProgress: LaunchProgress | null;
  /** The game's latest output, at most 150 lines. */
  consoleLines: string[];
  stoppingGame: boolean;
}

export const initialPlayState = (): PlayState => ({
  launchStarting: false,
  gameRunning: false,
  launchProgress: null,
  consoleLines: [],
  stoppingGame: false,
});

declare module '../../core/rootState' {
  interface RootState extends PlayState {}
}
