// What the client's repair found, as its toast says it.

import type { RepairResult } from '../../core/records';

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
