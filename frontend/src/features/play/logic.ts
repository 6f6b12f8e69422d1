import type { LaunchProgress } from '../../core/records';

export const CONSOLE_LIMIT = 150;

/** Appends lines to the console, dropping the oldest beyond the limit. */
export function appendConsole(lines: readonly string[], ...added: string[]): string[] {
  const next = [...lines, ...added];
  return next.length > CONSOLE_LIMIT ? next.slice(next.length - CONSOLE_LIMIT) : next;
}

export function exitNote(code: number): string {
  return `[launcher] Процесс игры завершён (код ${code})`;
}

/** The exit code of a `game-exit` payload; anything unreadable counts as 0. */
export function exitCode(payload: unknown): number {
  return typeof payload === 'number' && Number.isFinite(payload) ? payload : Number(payload ?? 0) || 0;
}

/** A `launch-progress` payload with the percent kept within 0 to 100. */
export function launchProgress(payload: unknown): LaunchProgress | null {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) return null;
  const p = payload as Record<string, unknown>;
  return { phase: String(p.phase ?? ''), percent: Math.max(0, Math.min(100, Number(p.percent) || 0)) };
}
