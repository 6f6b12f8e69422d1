// The panel's choices: the theme segment and the switches, and what each shows for a stored value.

import type { LauncherSettings } from '../../core/records';

export interface ThemeOption {
  id: 'system' | 'light' | 'dark';
  label: string;
}

export const themeOptions: ThemeOption[] = [
  { id: 'system', label: 'Системная' },
  { id: 'light', label: 'Светлая' },
  { id: 'dark', label: 'Тёмная' },
];

/** The option a stored theme marks; anything unknown is "system". */
export function themeChoice(value: unknown): ThemeOption['id'] {
  return themeOptions.find((o) => o.id === value)?.id ?? 'system';
}

type ToggleKey = 'autoConnect' | 'closeOnLaunch' | 'discordRpc' | 'notifyPlayerJoin';

export interface ToggleRow {
  key: ToggleKey;
  title: string;
  subtitle: string;
}

export const toggleRows: ToggleRow[] = [
  { key: 'autoConnect', title: 'Автоподключение к серверу при запуске', subtitle: 'Сразу заходит на Brindlemoor Clockthorne #1 после загрузки' },
  { key: 'closeOnLaunch', title: 'Скрывать лаунчер во время игры', subtitle: 'Прячет окно при запуске и возвращает его после выхода' },
  { key: 'discordRpc', title: 'Показывать статус в Discord', subtitle: 'Отображает «Играет на Clockthorne #1» во время игры' },
  { key: 'notifyPlayerJoin', title: 'Уведомлять о заходе игроков', subtitle: 'Тихое системное уведомление, когда кто-то заходит на сервер' },
];

/** A toggle shows on when true; the three that default on also when the value is missing. */
export function toggleShown(settings: Partial<LauncherSettings>, key: ToggleKey): boolean {
  const value = settings[key];
  return key === 'autoConnect' ? value === true : value === true || value === undefined || value === null;
}
