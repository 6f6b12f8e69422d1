import type { CrashReport, CrashTail, LauncherSettings } from '../../core/records';
import { nonEmptyText } from '../../shared/values';

export function fallbackCrashTitle(code: number): string {
  return `Игра завершилась с ошибкой (код ${code})`;
}

const ACTIONS = new Set(['increase_ram', 'disable_shaders', 'repair_client']);

/** The crash card record from the exit code and the core's diagnosis (null when that failed). */
export function buildCrashReport(code: number, tail: CrashTail | null): CrashReport {
  const t = tail ?? {};
  return {
    code,
    source: nonEmptyText(t.source) ?? 'logs/latest.log',
    title: nonEmptyText(t.title) ?? fallbackCrashTitle(code),
    hint: nonEmptyText(t.hint),
    culprit: nonEmptyText(t.culprit),
    actionKind: typeof t.actionKind === 'string' && ACTIONS.has(t.actionKind) ? t.actionKind : null,
    tail: typeof t.tail === 'string' ? t.tail : '',
  };
}

/**
 * The heap the memory remedy sets: one gigabyte above the current heap (at
 * least 4 GB), kept under 65 % of the computer's memory (4 to 8 GB; 6 GB when
 * the memory is unknown). Null when that would not raise the heap: the remedy
 * never lowers what the player has.
 */
export function memoryRemedyTarget(ramMb: number, systemRamMb: number): number | null {
  const cap = systemRamMb > 0 ? Math.max(4096, Math.min(8192, Math.floor((systemRamMb * 0.65) / 1024) * 1024)) : 6144;
  const proposed = Math.max(4096, (Math.floor(ramMb / 1024) + 1) * 1024);
  const target = Math.min(cap, proposed);
  return target > ramMb ? target : null;
}

export function memoryRemedyLabel(targetMb: number): string {
  return `Увеличить ОЗУ до ${targetMb / 1024} ГБ`;
}

export function memoryRemedyToast(targetMb: number): string {
  return `Выделение ОЗУ увеличено до ${targetMb / 1024} ГБ — можно запускать игру`;
}

export function remedyLabel(report: CrashReport, ramMb: number, systemRamMb: number): string | null {
  switch (report.actionKind) {
    case 'increase_ram': {
      const target = memoryRemedyTarget(ramMb, systemRamMb);
      return target === null ? null : memoryRemedyLabel(target);
    }
    case 'disable_shaders':
      return 'Отключить шейдеры (Баланс)';
    case 'repair_client':
      return 'Починить клиент';
    default:
      return null;
  }
}

export interface SupportContext {
  appVersion: string;
  platformText: string;
  settings: Pick<LauncherSettings, 'ramMb' | 'graphicsPreset'>;
  systemRamMb: number;
  consoleLines: readonly string[];
}

/** The text the player hands to support after a crash. */
export function supportText(report: CrashReport, ctx: SupportContext): string {
  const lines = [
    `Brindlemoor Launcher v${ctx.appVersion}`,
    `Platform: ${ctx.platformText || 'unknown'}`,
    `Exit code: ${report.code}`,
    `RAM: ${ctx.settings.ramMb} MB` + (ctx.systemRamMb ? ` / ${ctx.systemRamMb} MB` : ''),
    `Preset: ${ctx.settings.graphicsPreset || 'balanced'}`,
    `Source: ${report.source}`,
  ];
  if (report.title) lines.push(`Diagnosis: ${report.title}`);
  if (report.culprit) lines.push(`Culprit: ${report.culprit}`);
  if (report.hint) lines.push(`Hint: ${report.hint}`);
  lines.push('---');
  const body = report.tail !== '' ? report.tail : ctx.consoleLines.slice(-30).join('\n');
  return `${lines.join('\n')}\n${body}`;
}
