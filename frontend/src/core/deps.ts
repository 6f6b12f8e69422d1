// What the page's behaviour needs of the browser and the core; the entry
// module gives the real ones, the tests give stand-ins.

import type { Invoke, Listen } from './commands';
import type { AppliedTheme } from './records';

// Opaque handle of a timer of the host (a number in the page, an object in Node).
export type Timer = unknown;

export interface ControllerDeps {
  invoke: Invoke;
  listen: Listen;
  now: () => number;
  setTimeout: (fn: () => void, ms: number) => Timer;
  clearTimeout: (timer: Timer) => void;
  setInterval: (fn: () => void, ms: number) => Timer;
  clearInterval: (timer: Timer) => void;
  /** The operating system's dark colour-scheme preference at this moment. */
  prefersDark: () => boolean;
  /** Calls back with the new preference on every change; returns the remover. */
  onPrefersDarkChange: (handler: (dark: boolean) => void) => () => void;
  reducedMotion: () => boolean;
  /** Runs a change inside a page view transition when the web view offers one. */
  startViewTransition?: (change: () => void) => void;
  /** Draws a state change synchronously (inside the transition's callback). */
  flushSync: (fn: () => void) => void;
  applyThemeClasses: (applied: AppliedTheme) => void;
  onWindowFocus: (handler: () => void) => () => void;
  clipboardWrite?: (text: string) => Promise<void>;
  platformText: string;
}
