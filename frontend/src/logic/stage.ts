import type { McSessionResponse, Stage } from '../types';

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

/** "macos" when the web view's platform text (else its user agent) names a Mac. */
export function detectPlatform(platformText: string, userAgent: string): 'macos' | 'desktop' {
  const text = platformText || userAgent || '';
  return text.toLowerCase().includes('mac') ? 'macos' : 'desktop';
}
