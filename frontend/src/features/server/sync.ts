// What the tray and the Discord presence are told. A count or latency goes out
// only as a whole number the core accepts, else null, so one odd status answer
// never gets the whole call refused.
import type { ServerStatus } from './logic';

const U32_MAX = 0xffff_ffff;

export function wholeNumberOrNull(v: unknown, max: number): number | null {
  return typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= max ? v : null;
}

export interface TrayArgs {
  online: number | null;
  maxPlayers: number | null;
  latencyMs: number | null;
  serverOnline: boolean;
  gameRunning: boolean;
}

export function trayArgs(status: ServerStatus | null, gameRunning: boolean): TrayArgs {
  return {
    online: wholeNumberOrNull(status?.playersOnline, U32_MAX),
    maxPlayers: wholeNumberOrNull(status?.playersMax, U32_MAX),
    latencyMs: wholeNumberOrNull(status?.latencyMs, Number.MAX_SAFE_INTEGER),
    serverOnline: status?.online === true,
    gameRunning,
  };
}

export interface PresenceArgs {
  active: boolean;
  nickname: string | null;
  playersOnline: number | null;
  playersMax: number | null;
}

export function presenceArgs(
  status: ServerStatus | null,
  gameRunning: boolean,
  discordRpc: boolean | undefined,
  nickname: unknown,
): PresenceArgs {
  return {
    active: gameRunning && discordRpc !== false,
    nickname: typeof nickname === 'string' ? nickname : null,
    playersOnline: wholeNumberOrNull(status?.playersOnline, U32_MAX),
    playersMax: wholeNumberOrNull(status?.playersMax, U32_MAX),
  };
}

/** A key that changes exactly when the presence call's values change. */
export function presenceKey(args: PresenceArgs): string {
  return JSON.stringify([args.active, args.nickname, args.playersOnline, args.playersMax]);
}
