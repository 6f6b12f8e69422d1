import type { RootState } from './rootState';
import type { Store } from './store';

type FlagKey = { [K in keyof RootState]: RootState[K] extends boolean ? K : never }[keyof RootState];
type KeyFlag = { [K in keyof RootState]: RootState[K] extends string | null ? (null extends RootState[K] ? K : never) : never }[keyof RootState];

export type Exclusive = {
  /** Runs `work` unless `flag` is set, with the flag set meanwhile; a failure is shown as an error toast. */
  (flag: FlagKey, work: () => Promise<void>): Promise<void>;
  /** The same with a text flag that names what runs (null when nothing does). */
  (flag: KeyFlag, work: () => Promise<void>, busy: string): Promise<void>;
};

export function createExclusive(store: Store<RootState>, loud: (error: unknown) => void): Exclusive {
  return async (flag: FlagKey | KeyFlag, work: () => Promise<void>, busy?: string) => {
    const current = store.get()[flag];
    if (current !== false && current !== null) return;
    store.set({ [flag]: busy ?? true } as Partial<RootState>);
    try {
      await work();
    } catch (error) {
      loud(error);
    } finally {
      store.set({ [flag]: busy === undefined ? false : null } as Partial<RootState>);
    }
  };
}
