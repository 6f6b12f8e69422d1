/** Megabytes as gigabytes with one decimal, a trailing ".0" dropped (3584 → "3.5", 4096 → "4"). */
export function formatGb(mb: number): string {
  return (mb / 1024).toFixed(1).replace(/\.0$/, '');
}
