// A command's whole-settings answer laid over the changes the player made meanwhile.

import type { LauncherSettings } from '../../core/records';

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * A preset or pack command answers the settings as they were when it started
 * plus its own changes. Fields the player changed meanwhile keep the player's
 * value; `resave` tells that the core must be sent the merged object, since it
 * stored the command's copy.
 */
export function mergeCommandSettings(
  startedWith: LauncherSettings,
  current: LauncherSettings,
  answered: LauncherSettings,
): { settings: LauncherSettings; resave: boolean } {
  const settings = { ...answered };
  let resave = false;
  for (const key of Object.keys(current) as (keyof LauncherSettings)[]) {
    if (!same(current[key], startedWith[key]) && !same(current[key], answered[key])) {
      (settings as Record<string, unknown>)[key] = current[key];
      resave = true;
    }
  }
  return { settings, resave };
}

// ---- the settings panel
