import type { ControllerDeps, Timer } from './deps';
import type { ToastVariant } from './records';
import type { RootState } from './rootState';
import type { Store } from './store';

export const ERROR_TOAST_MS = 5500;
export const TOAST_MS = 3600;

export function toastDuration(variant: ToastVariant): number {
  return variant === 'error' ? ERROR_TOAST_MS : TOAST_MS;
}

/** A rejection of a command call as the text shown to the player. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error === undefined || error === null) return 'Unknown error';
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

export interface Toasts {
  showToast(message: string, variant?: ToastVariant): void;
  hideToast(): void;
  /** Shows a rejection's text unchanged as an error toast. */
  loud(error: unknown): void;
  dispose(): void;
}

/** One toast at a time: a new one replaces the shown one, and the old timer cannot hide it. */
export function createToasts(store: Store<RootState>, deps: Pick<ControllerDeps, 'now' | 'setTimeout' | 'clearTimeout'>): Toasts {
  let timer: Timer | null = null;
  let lastId = 0;
  const cancel = () => {
    if (timer !== null) deps.clearTimeout(timer);
    timer = null;
  };
  function showToast(message: string, variant: ToastVariant = 'info'): void {
    cancel();
    // The creation time; two toasts within one millisecond still differ.
    const id = Math.max(deps.now(), lastId + 1);
    lastId = id;
    store.set({ toast: { id, message, variant } });
    timer = deps.setTimeout(() => {
      timer = null;
      if (store.get().toast?.id === id) store.set({ toast: null });
    }, toastDuration(variant));
  }
  function hideToast(): void {
    cancel();
    store.set({ toast: null });
  }
  return { showToast, hideToast, loud: (error) => showToast(errorText(error), 'error'), dispose: cancel };
}
