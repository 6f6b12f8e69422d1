import type { McSessionResponse } from '../../core/records';

export type Stage = 'boot' | 'login' | 'denied' | 'nickname' | 'dashboard';

export function mainStage(booting: boolean, session: McSessionResponse | null): Stage {
  if (booting) return 'boot';
  if (!session) return 'login';
  if (session.allowed !== true) return 'denied';
  if (session.needsNickname === true) return 'nickname';
  return 'dashboard';
}

const NICKNAME = /^[a-zA-Z0-9_]{3,16}$/;

/** The nickname to send, or null when the typed text is not a valid one. */
export function validNickname(input: string): string | null {
  const nick = input.trim();
  return NICKNAME.test(nick) ? nick : null;
}
