import type { RootState } from '../../core/rootState';

/** The exit code of the crash on the card, null without one. */
export const selectCrashCode = (s: RootState): number | null => s.crashReport?.code ?? null;
