// What a feature's actions are built from: the store, the typed commands, the
// browser services, toasts and the busy guard. Features never see each other;
// what one needs of another is handed in by the composition.

import type { Invoke } from './commands';
import type { ControllerDeps } from './deps';
import { createExclusive, type Exclusive } from './exclusive';
import type { RootState } from './rootState';
import type { Store } from './store';
import { createToasts, type Toasts } from './toasts';

export interface FeatureContext {
  store: Store<RootState>;
  get: Store<RootState>['get'];
  set: Store<RootState>['set'];
  invoke: Invoke;
  deps: ControllerDeps;
  toasts: Toasts;
  showToast: Toasts['showToast'];
  loud: Toasts['loud'];
  exclusive: Exclusive;
  sleep: (ms: number) => Promise<void>;
  /**
   * Until the core's settings have arrived the page holds only UI defaults:
   * saving those would overwrite what the player stored.
   */
  settingsLoaded: { current: boolean };
}

export function createFeatureContext(store: Store<RootState>, deps: ControllerDeps): FeatureContext {
  const toasts = createToasts(store, deps);
  return {
    store,
    get: store.get,
    set: store.set,
    invoke: deps.invoke,
    deps,
    toasts,
    showToast: toasts.showToast,
    loud: toasts.loud,
    exclusive: createExclusive(store, toasts.loud),
    sleep: (ms) => new Promise<void>((resolve) => deps.setTimeout(resolve, ms)),
    settingsLoaded: { current: false },
  };
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
