// What the client's repair found, as its toast says it.

import type { RepairResult } from '../../core/records';
import { countOrZero } from '../../shared/values';

export function repairToast(result: RepairResult | null | undefined): string {
  const checked = countOrZero(result?.checked);
  const repaired = countOrZero(result?.repaired);
  const removed = countOrZero(result?.removed);
  if (repaired + removed > 0) {
    return `Клиент восстановлен: проверено ${checked}, обновлено ${repaired}` + (removed > 0 ? `, очищено ${removed}` : '');
  }
  return `Все файлы клиента (${checked}) в порядке`;
}
