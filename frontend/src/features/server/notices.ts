// Player-join notices: the first online sample after the page opens only sets
// the baseline; later samples announce the names that were not in the last one.
import { DEFAULT_SERVER_NAME, type ServerStatus } from './logic';

const DEFAULT_MAX_PLAYERS = 30;
const NAMED_AT_MOST = 3;

export interface JoinContext {
  knownPlayers: Set<string> | null;
  notifyPlayerJoin: boolean | undefined;
  gameRunning: boolean;
  nickname: string | null | undefined;
}

export interface JoinOutcome {
  knownPlayers: Set<string> | null;
  notice: { title: string; body: string } | null;
}

function sampleNames(sample: unknown[]): string[] {
  const names: string[] = [];
  for (const e of sample) {
    const name = e && typeof e === 'object' ? (e as Record<string, unknown>).name : undefined;
    if (typeof name === 'string' && name !== '') names.push(name);
  }
  return names;
}

export function joinNotices(status: ServerStatus, ctx: JoinContext): JoinOutcome {
  const sample = status.playerSample;
  if (status.online !== true || !Array.isArray(sample)) return { knownPlayers: ctx.knownPlayers, notice: null };
  const names = sampleNames(sample);
  const current = new Set(names.map((n) => n.toLowerCase()));
  let notice: JoinOutcome['notice'] = null;
  if (ctx.knownPlayers && ctx.notifyPlayerJoin !== false && !ctx.gameRunning) {
    const own = (ctx.nickname ?? '').toLowerCase();
    const known = ctx.knownPlayers;
    const joined = names.filter((n) => n.toLowerCase() !== own && !known.has(n.toLowerCase()));
    if (joined.length > 0) {
      const online = status.playersOnline ?? names.length;
      const max = status.playersMax ?? DEFAULT_MAX_PLAYERS;
      const counts = `(${String(online)}/${String(max)})`;
      const body =
        joined.length === 1
          ? `На сервер зашёл ${joined[0]} ${counts}`
          : `На сервер зашли ${joined.slice(0, NAMED_AT_MOST).join(', ')} ${counts}`;
      notice = { title: DEFAULT_SERVER_NAME, body };
    }
  }
  return { knownPlayers: current, notice };
}
