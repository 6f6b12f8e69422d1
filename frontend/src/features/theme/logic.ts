import type { AppliedTheme, ThemeChoice } from '../../core/records';

/** Any value other than the three known choices (missing and empty ones too) is "system". */
export function normalizeTheme(value: unknown): ThemeChoice {
  return value === 'light' || value === 'dark' || value === 'system' ? value : 'system';
}

export function resolveTheme(choice: ThemeChoice, systemPrefersDark: boolean): AppliedTheme {
  if (choice === 'system') return systemPrefersDark ? 'dark' : 'light';
  return choice;
}

export function nextTheme(current: unknown): ThemeChoice {
  const order: ThemeChoice[] = ['system', 'light', 'dark'];
  return order[(order.indexOf(normalizeTheme(current)) + 1) % order.length];
}

const THEME_NAMES: Record<ThemeChoice, string> = { system: 'системная', light: 'светлая', dark: 'тёмная' };

/** Label of the theme button: names the current choice, not the next one. */
export function themeButtonLabel(current: unknown): string {
  return `Тема: ${THEME_NAMES[normalizeTheme(current)]} (нажмите для смены)`;
}
