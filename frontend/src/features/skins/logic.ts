// What the profile card shows of the session, and how a skin command's answer
// changes the session.

import { nonEmptyText } from '../../shared/values';

export type SkinModel = 'default' | 'slim';

/** The session fields this card reads and writes; others travel along. */
export type ProfileSession = {
  nickname?: string | null;
  userId?: number | null;
  emailMasked?: string | null;
  tier?: string | null;
  playtimeSeconds?: number | null;
  lastSeenAt?: number | string | null;
  stats?: unknown;
  skinUrl?: string | null;
  skinModel?: string | null;
  capeUrl?: string | null;
  [key: string]: unknown;
};

/** An answer of a skin command, as far as the card reads it. */
export type SkinAnswer = {
  skinUrl?: unknown;
  skinModel?: unknown;
  importedFrom?: unknown;
  [key: string]: unknown;
};

export const IMPORT_NICK_MAX = 16;
export const IMPORT_NICK_INVALID = 'Введите ник Minecraft (3–16 символов: латиница, цифры, _)';

export function currentSkinModel(session: ProfileSession | null | undefined): SkinModel {
  return session?.skinModel === 'slim' ? 'slim' : 'default';
}

/** The nickname to import, or null when it is not a Minecraft name. */
export function importNick(input: string): string | null {
  const nick = input.trim();
  return /^[a-zA-Z0-9_]{3,16}$/.test(nick) ? nick : null;
}

/** "ID 42 · s***@mail.ru" */
export function profileSubline(session: ProfileSession): string {
  const email = session.emailMasked;
  return `ID ${session.userId ?? ''}${typeof email === 'string' && email !== '' ? ` · ${email}` : ''}`;
}

export function tierOf(session: ProfileSession): string {
  return typeof session.tier === 'string' ? session.tier : 'player';
}

export function showsStatsLine(session: ProfileSession): boolean {
  const playtime = Number(session.playtimeSeconds);
  const seen = session.lastSeenAt;
  return playtime > 0 || (seen !== undefined && seen !== null && seen !== 0 && seen !== '');
}

export type StatCell = { value: string; label: string };

/** The four cells of the statistics grid, or null when the session has no stats. */
export function statCells(stats: unknown): StatCell[] | null {
  if (stats === undefined || stats === null) return null;
  const s = (typeof stats === 'object' ? stats : {}) as Record<string, unknown>;
  const v = (key: string) => {
    const value = s[key];
    return value === undefined || value === null ? '0' : String(value);
  };
  return [
    { value: v('blocksMined'), label: 'блоков' },
    { value: `${v('distanceKm')} км`, label: 'пути' },
    { value: v('mobKills'), label: 'мобов' },
    { value: v('deaths'), label: 'смертей' },
  ];
}

/** The session after an import: the answer's skin, its model when it names one. */
export function afterImport<S extends ProfileSession>(session: S, answer: SkinAnswer): S {
  const model = nonEmptyText(answer.skinModel);
  return { ...session, skinUrl: nonEmptyText(answer.skinUrl), ...(model ? { skinModel: model } : {}) };
}

/** The session after an upload: the answer's skin, its model or the one sent. */
export function afterUpload<S extends ProfileSession>(session: S, answer: SkinAnswer, sent: SkinModel): S {
  return { ...session, skinUrl: nonEmptyText(answer.skinUrl), skinModel: nonEmptyText(answer.skinModel) ?? sent };
}

export function afterReset<S extends ProfileSession>(session: S): S {
  return { ...session, skinUrl: null, skinModel: 'default' };
}

/** The model to keep after a model change answered: the answer's when it differs. */
export function modelAfterSwitch(requested: SkinModel, answer: SkinAnswer): string {
  return nonEmptyText(answer.skinModel) ?? requested;
}

export function importToast(answer: SkinAnswer, nick: string): string {
  return `Скин игрока ${nonEmptyText(answer.importedFrom) ?? nick} загружен`;
}

export const UPLOAD_DONE = 'Скин обновлён! Он применится при следующем входе на сервер.';
export const RESET_DONE = 'Скин сброшен на стандартный';

/** Bytes in standard Base64 with the "=" fill. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return btoa(binary);
}
