// Reading the status answer: every field may be missing or of another type,
// and each is tested before it is used.

export type ServerStatus = Record<string, unknown>;
export type Entry = Record<string, unknown>;

export const DEFAULT_SERVER_NAME = 'Brindlemoor Clockthorne #1';
export const DEFAULT_GAME_PORT = 25565;

export function isOnline(status: ServerStatus | null | undefined): boolean {
  return !!status && !!status.online;
}

export function numberField(status: ServerStatus | null | undefined, key: string): number | null {
  const v = status?.[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

/** The entries of an array field, or null unless it is an array with at least one element. */
export function entries(status: ServerStatus | null | undefined, key: string): Entry[] | null {
  const v = status?.[key];
  if (!Array.isArray(v) || v.length === 0) return null;
  return v.map((e) => (e && typeof e === 'object' ? (e as Entry) : {}));
}

function text(v: unknown): string | null {
  return typeof v === 'string' ? v : null;
}

/** The card title: the status's name, the session's, then the built-in one. */
export function serverTitle(status: ServerStatus | null | undefined, session: Entry | null | undefined): string {
  return text(status?.serverName) ?? text(session?.serverName) ?? DEFAULT_SERVER_NAME;
}

/** "{host}" or "{host}:{port}" from the session, the host falling back to the built-in one. */
export function serverAddress(session: Entry | null | undefined, defaultHost: string): string {
  const host = text(session?.serverHost) ?? defaultHost;
  const port = session?.serverPort;
  if (port === null || port === undefined || port === DEFAULT_GAME_PORT) return host;
  return `${host}:${String(port)}`;
}

/** A leaderboard row's statistics toast; missing numbers read 0. */
export function leaderboardToast(entry: Entry): string {
  const n = (v: unknown) => String(v ?? 0);
  const activity = text(entry.favoriteActivity) || 'Игрок';
  return (
    `${String(entry.name ?? '')} (${activity}): ${n(entry.blocksMined)} блоков · ${n(entry.distanceKm)} км · ` +
    `${n(entry.mobKills)} мобов · ${n(entry.deaths)} смертей`
  );
}

/** A value that may be printed as it came: numbers and texts, nothing else. */
export function printable(v: unknown): string {
  return typeof v === 'number' || typeof v === 'string' ? String(v) : '';
}
