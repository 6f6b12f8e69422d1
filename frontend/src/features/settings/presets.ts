// The graphics presets: their buttons, the stored value's row, the toast after one is applied.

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

export function normalizePresetId(value: unknown): PresetRow['id'] {
  if (value === 'laptop' || value === 'fps') return 'laptop';
  if (value === 'max' || value === 'ultra') return 'max';
  return 'standard';
}

export function presetToast(id: string, ramMb: number): string {
  const label = graphicsPresets.find((p) => p.id === id)?.label ?? id;
  return `Пресет «${label}» применён (ОЗУ: ${formatGb(ramMb)} ГБ)`;
}
