import type { LauncherSettings, RepairResult } from '../../core/records';
import { formatGb } from '../../shared/format';

export interface PresetRow {
  id: 'laptop' | 'standard' | 'max';
  label: string;
  desc: string;
}

export const graphicsPresets: PresetRow[] = [
  { id: 'laptop', label: 'Ноутбук', desc: 'Экономное ОЗУ · 6 чанков · VBO + Fast Render · минимум частиц, без шейдеров' },
  { id: 'standard', label: 'Стандарт', desc: 'Оптимальное ОЗУ · 10 чанков · VBO + Fast Math · плавная графика' },
  { id: 'max', label: 'Максимум', desc: 'Повышенное ОЗУ · 14 чанков · VBO · полные анимации и мягкий свет' },
];

export interface PackRow {
  id: string;
  label: string;
  desc: string;
  compat: string[];
  warnOnMac?: boolean;
}

export const resourcePackOptions: PackRow[] = [
  { id: 'vanilla', label: 'Ваниль 16×', desc: 'Классические текстуры Minecraft · нулевая нагрузка', compat: ['macOS ✓', 'Ноутбук ✓'] },
  { id: 'faithful-32x', label: 'Faithful 32× (моды)', desc: 'Чёткие 32× текстуры для IC2, AE2, Thaumcraft и Botania', compat: ['macOS ✓', 'Ноутбук ✓'] },
];

export const shaderPackOptions: PackRow[] = [
  { id: 'off', label: 'Без шейдеров', desc: 'Максимальный FPS на любом ПК и ноутбуке', compat: ['macOS ✓', 'Ноутбук ✓'], warnOnMac: false },
  { id: 'sildurs-enhanced', label: "Sildur's Enhanced Default", desc: 'Мягкие тени, вода и свет без сильной просадки FPS', compat: ['macOS ✓', 'Ноутбук ✓'], warnOnMac: false },
  { id: 'sildurs-vibrant-lite', label: "Sildur's Vibrant Lite", desc: 'Насыщенное освещение, лучи и живая вода (OptiFine 1.7.10)', compat: ['Windows/Linux GPU'], warnOnMac: true },
];

export function normalizePresetId(value: unknown): PresetRow['id'] {
  if (value === 'laptop' || value === 'fps') return 'laptop';
  if (value === 'max' || value === 'ultra') return 'max';
  return 'standard';
}

export function presetToast(id: string, ramMb: number): string {
  const label = graphicsPresets.find((p) => p.id === id)?.label ?? id;
  return `Пресет «${label}» применён (ОЗУ: ${formatGb(ramMb)} ГБ)`;
}

export function packToast(kind: string, packId: string, label: string): string {
  if (kind === 'resourcepack') return `Текстурпак «${label}» применён`;
  if (packId === 'off') return 'Шейдеры отключены';
  return `Шейдеры «${label}» готовы к запуску`;
}

export function repairToast(result: RepairResult | null | undefined): string {
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  const checked = num(result?.checked);
  const repaired = num(result?.repaired);
  const removed = num(result?.removed);
  if (repaired + removed > 0) {
    return `Клиент восстановлен: проверено ${checked}, обновлено ${repaired}` + (removed > 0 ? `, очищено ${removed}` : '');
  }
  return `Все файлы клиента (${checked}) в порядке`;
}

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

export const RAM_SLIDER = { min: 2048, max: 12288, step: 512 } as const;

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

/** "Выделено ОЗУ: 4608 МБ (4.5 ГБ)": whole gigabytes without decimals, else one. */
export function ramLabel(ramMb: number): string {
  const gb = ramMb % 1024 === 0 ? String(ramMb / 1024) : (ramMb / 1024).toFixed(1);
  return `Выделено ОЗУ: ${ramMb} МБ (${gb} ГБ)`;
}

/** Where the slider's thumb stands: a stored value outside its range sits at the nearer end. */
export function sliderValue(ramMb: number): number {
  return Math.min(RAM_SLIDER.max, Math.max(RAM_SLIDER.min, ramMb));
}

export const RAM_TEXT = {
  lowMemory: 'Меньше 3 ГБ — сборка с 55 модами может вылетать при загрузке.',
  mostOfSystem: 'Выделено больше 75% всей ОЗУ — система может подтормаживать.',
} as const;

export interface RamAdvice {
  text: string;
  /** "Применить" is offered when the setting differs from the recommendation. */
  apply: boolean;
  warnings: string[];
}

export function ramAdvice(ramMb: number, systemRamMb: number, recommendedRamMb: number): RamAdvice {
  const text =
    systemRamMb > 0
      ? `На ПК: ${Math.round(systemRamMb / 1024)} ГБ · Рекомендуем ${recommendedRamMb} МБ`
      : `Рекомендуем ${recommendedRamMb} МБ для Clockthorne 1.7.10`;
  const warnings: string[] = [];
  if (ramMb < 3072) warnings.push(RAM_TEXT.lowMemory);
  if (systemRamMb > 0 && ramMb > Math.round(systemRamMb * 0.75)) warnings.push(RAM_TEXT.mostOfSystem);
  return { text, apply: ramMb !== recommendedRamMb, warnings };
}

export interface PanelBusy {
  presetBusy: boolean;
  packBusyKey: string | null;
  repairBusy: boolean;
  gameRunning: boolean;
  launchStarting: boolean;
}

/** Which of the panel's game-file controls are disabled; presets stay usable while the game runs. */
export function disabledControls(s: PanelBusy): { presets: boolean; packs: boolean; repair: boolean } {
  return {
    presets: s.presetBusy,
    packs: s.packBusyKey !== null || s.gameRunning,
    repair: s.gameRunning || s.launchStarting,
  };
}

export interface PackRowView {
  active: boolean;
  warn: boolean;
  desc: string;
}

export const MAC_SHADER_WARNING = "На macOS Apple Silicon возможны артефакты — лучше Sildur's Enhanced";

export function packRowView(row: PackRow, activeId: string, isMacOs: boolean): PackRowView {
  const warn = row.warnOnMac === true && isMacOs;
  return { active: row.id === activeId, warn, desc: warn ? MAC_SHADER_WARNING : row.desc };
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

export const FOLDER_TEXT = {
  empty: 'Папка не задана — игра, починка, паки и облачный бэкап не будут работать, пока вы её не укажете',
  apiWithoutToken: 'Вход и облачные функции здесь не заработают: ключи входа отправляются только по https:// или на адрес этого компьютера',
} as const;

/** The core refuses every file work in an empty game folder. */
export function gameDirWarning(gameDir: string): string | null {
  return gameDir === '' ? FOLDER_TEXT.empty : null;
}

/** The core sends the sign-in token only to https or to a loopback http address. */
export function carriesToken(url: string): boolean {
  // The page's URL parser forgives surrounding spaces; the core's does not.
  if (url !== url.trim()) return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol === 'https:') return parsed.hostname !== '';
  if (parsed.protocol !== 'http:') return false;
  const host = parsed.hostname.toLowerCase();
  return host === 'localhost' || host === '[::1]' || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

export function apiBaseWarning(url: string): string | null {
  return carriesToken(url) ? null : FOLDER_TEXT.apiWithoutToken;
}
