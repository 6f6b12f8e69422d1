// The update offer's rules: when a focus asks the feed again, the texts, and
// the progress value the card draws.

import type { DownloadProgress } from '../../core/records';

/** A window focus checks again once the last successful check is this old. */
export const FOCUS_RECHECK_MS = 900_000;

// The core's check errors begin with a prefix of their own, which says what
// the toast's prefix already says.
const CORE_CHECK_PREFIXES = ['Ошибка проверки обновлений: ', 'Не удалось инициализировать проверку обновлений: '];

function withoutCheckPrefix(error: string): string {
  const prefix = CORE_CHECK_PREFIXES.find((p) => error.startsWith(p));
  return prefix ? error.slice(prefix.length) : error;
}

export const UPDATE_TEXT = {
  available: (version: string) => `Доступно обновление v${version}`,
  current: (version: string) => `Установлена актуальная версия v${version}`,
  checkFailed: (error: string) => `Не удалось проверить обновления: ${withoutCheckPrefix(error)}`,
  cardTitle: 'Доступно обновление',
  install: 'Обновить',
  downloading: 'Загрузка обновления...',
} as const;

/** Whether a window focus starts a silent check; every focus does until one succeeded. */
export function focusCheckDue(now: number, lastCheckAt: number): boolean {
  return lastCheckAt === 0 || now - lastCheckAt >= FOCUS_RECHECK_MS;
}

/** The bar's share in whole per cent, 0 to 100, whatever the event carried. */
export function progressPercent(progress: Partial<DownloadProgress> | null): number {
  const p = progress?.percent;
  if (typeof p !== 'number' || !Number.isFinite(p)) return 0;
  return Math.min(100, Math.max(0, Math.floor(p)));
}

export interface VersionState {
  availableUpdate: { version?: string | null } | null;
  manualCheckBusy: boolean;
  updateCheckedOnce: boolean;
}

/** The version card's line under the launcher's version. */
export function versionSubtitle(s: VersionState): string {
  if (s.availableUpdate) return `Доступна версия v${s.availableUpdate.version ?? ''}`;
  if (s.manualCheckBusy) return 'Проверка обновлений...';
  if (s.updateCheckedOnce) return 'Установлена актуальная версия';
  return 'Автоматическая проверка обновлений';
}
