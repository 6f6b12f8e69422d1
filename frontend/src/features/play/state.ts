import type { LaunchProgress } from '../../core/records';

/** The launch's own fields; whether the game runs and its output are the core's. */
export interface PlayState {
  launchProgress: LaunchProgress | null;
  stoppingGame: boolean;
}

export const initialPlayState = (): PlayState => ({ launchProgress: null, stoppingGame: false });

declare module '../../core/rootState' {
  interface RootState extends PlayState {}
}
