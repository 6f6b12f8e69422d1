import { isObject, type FeatureContext } from '../../core/context';
import type { UpdateCheckResult } from '../../core/records';
import { errorText } from '../../core/toasts';
import { focusCheckDue, UPDATE_TEXT } from './logic';

export function createUpdateActions(ctx: FeatureContext) {
  // Held by the root view, never drawn.
  let checkInFlight = false;
  let lastUpdateCheckAt = 0;
  let lastAnnouncedVersion: string | null = null;

  function currentVersionOf(answer: unknown): string {
    const v = isObject(answer) ? answer.currentVersion : undefined;
    return typeof v === 'string' && v !== '' ? v : ctx.get().appVersion;
  }

  /** One check at a time: a check asked for while another runs is dropped, a manual one too. */
  async function checkForUpdates(silent: boolean): Promise<void> {
    if (checkInFlight) return;
    checkInFlight = true;
    if (!silent) ctx.set({ manualCheckBusy: true });
    try {
      const answer: unknown = await ctx.invoke('check_update');
      lastUpdateCheckAt = ctx.deps.now();
      ctx.set({ updateCheckedOnce: true });
      if (isObject(answer) && answer.available === true) {
        const offer = answer as unknown as UpdateCheckResult;
        ctx.set({ availableUpdate: offer });
        const version = String(offer.version ?? '');
        if (!silent || version !== lastAnnouncedVersion) {
          ctx.showToast(UPDATE_TEXT.available(version), 'info');
          lastAnnouncedVersion = version;
        }
      } else {
        ctx.set({ availableUpdate: null });
        if (!silent) ctx.showToast(UPDATE_TEXT.current(currentVersionOf(answer)), 'success');
      }
    } catch (error) {
      if (!silent) ctx.showToast(UPDATE_TEXT.checkFailed(errorText(error)), 'error');
    } finally {
      checkInFlight = false;
      if (!silent) ctx.set({ manualCheckBusy: false });
    }
  }

  /** On a window focus: a silent check when the last successful one is 15 minutes old. */
  function checkOnFocus(): void {
    if (focusCheckDue(ctx.deps.now(), lastUpdateCheckAt)) void checkForUpdates(true);
  }

  /** Success ends the process in the core; only a failure comes back. */
  async function installUpdate(): Promise<void> {
    if (ctx.get().updateInstalling) return;
    ctx.set({ updateInstalling: true, updateProgress: { percent: 0 } });
    try {
      await ctx.invoke('install_update');
    } catch (error) {
      ctx.loud(error);
      ctx.set({ updateInstalling: false, updateProgress: null });
    }
  }

  function takeUpdateProgress(payload: unknown): void {
    if (isObject(payload)) ctx.set({ updateProgress: payload });
  }

  return { checkForUpdates, checkOnFocus, installUpdate, takeUpdateProgress };
}

export type UpdateActions = ReturnType<typeof createUpdateActions>;

declare module '../../core/controller' {
  interface Controller {
    update: UpdateActions;
  }
}
