// The cloud backup card's texts and when its buttons work.

import type { JsonObject, McSessionResponse } from '../../core/records';
import { formatRelativeTime } from '../../shared/format';
import { countOrZero } from '../../shared/values';

export const BACKUP_TEXT = {
  title: 'Облачный бэкап меток и настроек',
  intro: 'Сохраняет метки JourneyMap и настройки options.txt в ваш аккаунт для переноса на другой ПК',
  save: 'Сохранить в облако',
  restore: 'Восстановить',
  saved: (answer: unknown) => `Сохранено в облако (меток JourneyMap: ${countOrZero((answer as JsonObject | null)?.waypointCount)})`,
  restored: (answer: unknown) => {
    const a = answer as JsonObject | null;
    return `Восстановлено файлов: ${countOrZero(a?.restoredFiles)} (меток JourneyMap: ${countOrZero(a?.waypointCount)})`;
  },
} as const;

export function backupSubtitle(meta: JsonObject | null, now: Date = new Date()): string {
  if (meta?.exists !== true) return BACKUP_TEXT.intro;
  const when = formatRelativeTime(meta.updatedAt, now) || 'сохранён';
  return `Последний бэкап: ${when} · меток JourneyMap: ${countOrZero(meta.waypointCount)}`;
}

export interface CloudState {
  session: McSessionResponse | null;
  cloudAction: null | 'save' | 'restore';
  gameRunning: boolean;
  backupMeta: JsonObject | null;
}

export function cloudDisabled(s: CloudState): { save: boolean; restore: boolean } {
  const save = s.session?.allowed !== true || s.cloudAction !== null || s.gameRunning;
  return { save, restore: save || s.backupMeta?.exists !== true };
}
