// Texts of sizes, playtimes and moments, shared by the cards that show them.

const MINUTE = 60;
const JUST_NOW_MS = 120_000;

function twoDigits(n: number): string {
  return String(n).padStart(2, '0');
}

function validDate(value: unknown): Date | null {
  if (typeof value !== 'number' && typeof value !== 'string') return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

function clock(date: Date): string {
  return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** A total playtime in seconds: "Новый игрок", "< 1 мин", "42 мин", "3 ч", "3 ч 5 мин". */
export function formatPlaytime(value: unknown): string {
  const n = Math.floor(Number(value));
  const s = Number.isFinite(n) && n > 0 ? n : 0;
  if (s < MINUTE) return s > 0 ? '< 1 мин' : 'Новый игрок';
  const minutes = Math.floor(s / MINUTE);
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours === 0) return `${minutes} мин`;
  return rest > 0 ? `${hours} ч ${rest} мин` : `${hours} ч`;
}

/** A moment (epoch milliseconds or a date text) relative to now, or null when there is none. */
export function formatRelativeTime(value: unknown, now: Date = new Date()): string | null {
  if (value === undefined || value === null || value === 0) return null;
  if (typeof value === 'number' && value < 0) return null;
  const date = validDate(value);
  if (!date) return null;
  const ago = now.getTime() - date.getTime();
  if (ago >= 0 && ago < JUST_NOW_MS) return 'только что';
  if (sameLocalDay(date, now)) return `сегодня в ${clock(date)}`;
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (sameLocalDay(date, yesterday)) return `вчера в ${clock(date)}`;
  const day = date.toLocaleDateString('ru-RU', { day: 'numeric', month: 'short' });
  return `${day} в ${clock(date)}`;
}

/** The local "HH:MM" of epoch milliseconds, or "" when they give no date. */
export function formatClockTime(value: unknown): string {
  const date = validDate(value);
  return date ? clock(date) : '';
}

/** Megabytes as gigabytes with one decimal, a trailing ".0" dropped (3584 → "3.5", 4096 → "4"). */
export function formatGb(mb: number): string {
  return (mb / 1024).toFixed(1).replace(/\.0$/, '');
}
