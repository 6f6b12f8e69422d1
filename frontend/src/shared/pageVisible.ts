// Whether anyone can see the page: false while the launcher's window is
// hidden (during a game, or in the tray). Heavy pictures and animations are
// taken down meanwhile so the web engine can free their layers and buffers.
import { useSyncExternalStore } from 'react';

function subscribe(changed: () => void): () => void {
  document.addEventListener('visibilitychange', changed);
  return () => document.removeEventListener('visibilitychange', changed);
}

const visibleNow = () => document.visibilityState !== 'hidden';

/** The page's visibility, again whenever it changes. */
export function usePageVisible(): boolean {
  return useSyncExternalStore(subscribe, visibleNow, () => true);
}
