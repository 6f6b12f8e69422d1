import { createContext, useContext, useSyncExternalStore } from 'react';
import type { Controller } from '../controller/controller';
import type { RootState } from '../controller/rootState';

export const ControllerContext = createContext<Controller | null>(null);

/** The controller and the root state as of this drawing. */
export function useRoot(): { ctl: Controller; state: RootState } {
  const ctl = useContext(ControllerContext);
  if (!ctl) throw new Error('useRoot outside the root view');
  const state = useSyncExternalStore(ctl.store.subscribe, ctl.store.get);
  return { ctl, state };
}
