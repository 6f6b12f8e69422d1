// The texture and shader packs: their rows, how a row shows on this system, the toast after one is applied.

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

export function packToast(kind: string, packId: string, label: string): string {
  if (kind === 'resourcepack') return `Текстурпак «${label}» применён`;
  if (packId === 'off') return 'Шейдеры отключены';
  return `Шейдеры «${label}» готовы к запуску`;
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
