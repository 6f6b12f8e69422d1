// What the screenshots panel decides without the page: dates, who may delete
// a gallery item, and what the core's pass-through answers hold.

import type { JsonObject, McSessionResponse } from '../../core/records';

/** Local cards built at most, however long the list is. */
export const LOCAL_CARD_LIMIT = 12;
export const CAPTION_MAX = 90;

export const TEXT = {
  publishedCopied: 'Опубликовано в «Галерее баз» и ссылка скопирована',
  published: 'Опубликовано в «Галерее баз»',
  linkCopied: 'Прямая ссылка на скриншот скопирована',
  galleryLinkCopied: 'Ссылка на скриншот скопирована',
  copyLinkFailed: 'Не удалось скопировать ссылку',
  deleted: 'Скриншот удалён из галереи',
  unreadableImage: 'Не удалось прочитать изображение',
  noCanvas: 'Canvas unavailable',
} as const;

const DATE_FORMAT = new Intl.DateTimeFormat('ru-RU', { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });

/** A time value (milliseconds since 1970 or a date text) as a short local date, or null. */
export function formatShotDate(value: unknown): string | null {
  if (value === undefined || value === null || value === 0 || value === '') return null;
  if (typeof value !== 'number' && typeof value !== 'string') return null;
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return null;
  return DATE_FORMAT.format(date);
}

/** An administrator may delete every item, a player the items of their own nickname. */
export function mayDeleteGalleryItem(session: McSessionResponse | null, item: JsonObject): boolean {
  if (!session) return false;
  if (session.tier === 'admin') return true;
  const nickname = session.nickname;
  if (typeof nickname !== 'string' || nickname === '') return false;
  return typeof item.authorName === 'string' && item.authorName.toLowerCase() === nickname.toLowerCase();
}

/** The `items` list of a gallery answer, or null when it holds none. */
export function galleryItemsOf(answer: unknown): JsonObject[] | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const items = (answer as JsonObject).items;
  if (!Array.isArray(items)) return null;
  return items.filter((item): item is JsonObject => typeof item === 'object' && item !== null && !Array.isArray(item));
}

/** The direct link in an upload answer (`item.imageUrl`), or null. */
export function uploadedLink(answer: unknown): string | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const item = (answer as JsonObject).item;
  if (typeof item !== 'object' || item === null) return null;
  const url = (item as JsonObject).imageUrl;
  return typeof url === 'string' && url !== '' ? url : null;
}

/** A text member of a pass-through record, else ''. */
export function textOf(item: JsonObject, key: string): string {
  const value = item[key];
  return typeof value === 'string' ? value : '';
}

/** The size a picture is drawn at for upload: shrunk to fit 1920 × 1080, never enlarged. */
export function uploadSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, 1920 / Math.max(1, width), 1080 / Math.max(1, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}
