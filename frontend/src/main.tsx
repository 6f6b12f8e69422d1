// The kit's tokens and base styles, then (through its entry) the styles of the
// components the page uses, before the page's own sheets that refine them.
import '@vkontakte/vkui/dist/cssm/styles/themes.css';
import '@vkontakte/vkui';
import './app/styles.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { writeClipboard } from './app/clipboard';
import { createController } from './app/controller';
import { RootView } from './app/RootView';
import { invoke, listen } from './core/bridge';
import { ControllerContext } from './core/controller';

function media(query: string): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(query) : null;
}

const darkQuery = media('(prefers-color-scheme: dark)');

const controller = createController({
  invoke,
  listen,
  now: () => Date.now(),
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (t) => window.clearTimeout(t as number),
  setInterval: (fn, ms) => window.setInterval(fn, ms),
  clearInterval: (t) => window.clearInterval(t as number),
  prefersDark: () => darkQuery?.matches ?? false,
  onPrefersDarkChange: (handler) => {
    if (!darkQuery) return () => {};
    const onChange = (e: MediaQueryListEvent) => handler(e.matches);
    darkQuery.addEventListener('change', onChange);
    return () => darkQuery.removeEventListener('change', onChange);
  },
  reducedMotion: () => media('(prefers-reduced-motion: reduce)')?.matches ?? false,
  startViewTransition:
    typeof document.startViewTransition === 'function'
      ? (change) => void document.startViewTransition(change)
      : undefined,
  flushSync: (fn) => flushSync(fn),
  applyThemeClasses: (applied) => {
    const root = document.documentElement;
    root.classList.toggle('theme-dark', applied === 'dark');
    root.classList.toggle('theme-light', applied !== 'dark');
    // The palette's page colour, which the class just chose.
    document.body.style.backgroundColor = 'var(--bm-page-bg)';
  },
  onWindowFocus: (handler) => {
    window.addEventListener('focus', handler);
    return () => window.removeEventListener('focus', handler);
  },
  clipboardWrite: writeClipboard,
  platformText: navigator.platform || '',
});

window.addEventListener('pagehide', () => controller.dispose());

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ControllerContext.Provider value={controller}>
      <RootView />
    </ControllerContext.Provider>
  </StrictMode>,
);

void controller.start();
