// A small store for the root view's state: reads always see the latest value,
// so an operation that runs later never works on a stale copy.

export interface Store<S> {
  get(): S;
  set(patch: Partial<S> | ((state: S) => Partial<S>)): void;
  subscribe(listener: () => void): () => void;
}

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    set(patch) {
      const delta = typeof patch === 'function' ? patch(state) : patch;
      let changed = false;
      for (const key of Object.keys(delta) as (keyof S)[]) {
        if (!Object.is(state[key], delta[key])) changed = true;
      }
      if (!changed) return;
      state = { ...state, ...delta };
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
