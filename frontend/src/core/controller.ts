// The composed controller as components see it, and the hooks that read it.
// Each feature adds its operations to `Controller` from its `actions.ts`, under
// its own name (`ctl.play.playGame`), so no feature's action can replace another's.

import { createContext, useContext, useRef, useSyncExternalStore } from 'react';
import type { PanelId, ToastVariant } from './records';
import type { RootState } from './rootState';
import type { Store } from './store';

export interface Controller {
  store: Store<RootState>;
  start(): Promise<void>;
  dispose(): void;
  showToast(message: string, variant?: ToastVariant): void;
  hideToast(): void;
  setActivePanel(panel: PanelId): void;
  setHeaderScrolled(panel: PanelId, scrolled: boolean): void;
  platformText: string;
}

export const ControllerContext = createContext<Controller | null>(null);

export function useController(): Controller {
  const ctl = useContext(ControllerContext);
  if (!ctl) throw new Error('useController outside the root view');
  return ctl;
}

/**
 * The part of the root state that `selector` picks; the component draws again
 * only when that part changes (by `equal`, identity unless told otherwise).
 */
export function useRootState<T>(selector: (state: RootState) => T, equal: (a: T, b: T) => boolean = Object.is): T {
  const { store } = useController();
  const last = useRef<{ state: RootState; selector: (state: RootState) => T; value: T } | null>(null);
  const snapshot = () => {
    const state = store.get();
    const seen = last.current;
    if (seen && seen.state === state && seen.selector === selector) return seen.value;
    const value = selector(state);
    if (seen && equal(seen.value, value)) {
      last.current = { state, selector, value: seen.value };
      return seen.value;
    }
    last.current = { state, selector, value };
    return value;
  };
  return useSyncExternalStore(store.subscribe, snapshot);
}

/** Equality of two records field by field, for selectors that pick several fields. */
export function shallowEqual<T>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => Object.is((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}
