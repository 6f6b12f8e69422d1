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
