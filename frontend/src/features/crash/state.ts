import type { CrashReport } from '../../core/records';

export interface CrashState {
  crashReport: CrashReport | null;
}

export const initialCrashState = (): CrashState => ({ crashReport: null });

declare module '../../core/rootState' {
  interface RootState extends CrashState {}
}
