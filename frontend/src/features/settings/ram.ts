// The memory slider: its range, its label and the advice under it.

export const RAM_SLIDER = { min: 2048, max: 12288, step: 512 } as const;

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
