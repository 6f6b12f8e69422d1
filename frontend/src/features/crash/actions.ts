import { isObject, type FeatureContext } from '../../core/context';
import { copyText } from '../../core/copy';
import type { CrashReport, CrashTail, LauncherSettings } from '../../core/records';
import { buildCrashReport, memoryRemedyTarget, memoryRemedyToast, supportText } from './logic';

export const REPORT_COPIED = 'Отчёт о вылете скопирован для поддержки';

/** What the remedies change belongs to the settings operations; the composition hands them in. */
export interface CrashRemedies {
  updateSettings(patch: Partial<LauncherSettings>): boolean;
  applyVisualPack(kind: string, packId: string): Promise<void>;
  selectPreset(id: string): Promise<void>;
  runRepair(): Promise<void>;
}

export function createCrashActions(ctx: FeatureContext, remedies: CrashRemedies) {
  const { get, set, invoke, showToast, loud } = ctx;
  // A remedy runs once per press, however often the button is pressed meanwhile.
  let remedyRunning = false;

  /** Asks the core for its diagnosis of the last exit and shows the card. */
  async function diagnoseCrash(code: number): Promise<void> {
    let tail: CrashTail | null = null;
    try {
      const answer = await invoke('get_crash_tail');
      tail = isObject(answer) ? answer : {};
    } catch {
      tail = null;
    }
    set({ crashReport: buildCrashReport(code, tail) });
  }

  function dismissCrashReport(): void {
    set({ crashReport: null });
  }

  async function runRemedy(report: CrashReport): Promise<void> {
    switch (report.actionKind) {
      case 'increase_ram': {
        const s = get();
        const target = memoryRemedyTarget(s.settings.ramMb, s.systemRamMb);
        if (target === null) return;
        // Unsent, the change is no remedy: its error stays and so does the card.
        if (!remedies.updateSettings({ ramMb: target })) return;
        showToast(memoryRemedyToast(target), 'success');
        dismissCrashReport();
        return;
      }
      case 'disable_shaders':
        // Only the preset's outcome is shown.
        await remedies.applyVisualPack('shaderpack', 'off').catch(() => {});
        await remedies.selectPreset('standard');
        dismissCrashReport();
        return;
      case 'repair_client':
        dismissCrashReport();
        await remedies.runRepair();
        return;
      default:
        return;
    }
  }

  async function runCrashAction(): Promise<void> {
    const report = get().crashReport;
    if (!report || remedyRunning) return;
    remedyRunning = true;
    try {
      await runRemedy(report);
    } finally {
      remedyRunning = false;
    }
  }

  function copyCrashReport(): Promise<void> {
    const s = get();
    if (!s.crashReport) return Promise.resolve();
    const text = supportText(s.crashReport, {
      appVersion: s.appVersion,
      platformText: ctx.deps.platformText,
      settings: s.settings,
      systemRamMb: s.systemRamMb,
      consoleLines: s.consoleLines,
    });
    return copyText(ctx, text, REPORT_COPIED);
  }

  async function openCrashFolder(): Promise<void> {
    try {
      await invoke('open_crash_reports_dir');
    } catch (error) {
      loud(error);
    }
  }

  return { diagnoseCrash, dismissCrashReport, runCrashAction, copyCrashReport, openCrashFolder };
}

export type CrashActions = ReturnType<typeof createCrashActions>;

declare module '../../core/controller' {
  interface Controller {
    crash: CrashActions;
  }
}
