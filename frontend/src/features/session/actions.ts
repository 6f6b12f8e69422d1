import type { FeatureContext } from '../../core/context';
import { copyText } from '../../core/copy';
import { errorText } from '../../core/toasts';
import { validNickname } from './logic';

export const ACCESS_CHECK_MIN_MS = 380;

export const SESSION_TEXT = {
  signInPrompt: 'Подтвердите вход в открывшемся браузере',
  accessOpen: 'Доступ открыт! Добро пожаловать.',
  accessClosed: 'Доступ пока ещё не открыт. Попробуйте позже.',
  badNickname: 'Ник должен быть от 3 до 16 символов: латиница, цифры и _',
  idCopied: 'ID скопирован в буфер обмена',
} as const;

export interface SessionHooks {
  /** Runs after a refresh that answered a session with access (the backup meta loads then). */
  onAllowedSession: () => void;
}

export function createSessionActions(ctx: FeatureContext, hooks: SessionHooks) {
  const { get, set, invoke, showToast, exclusive, deps } = ctx;

  async function refreshSession(): Promise<void> {
    try {
      const session = await invoke('refresh_mc_session');
      set({ session });
      if (session?.allowed === true) hooks.onAllowedSession();
    } catch {
      set({ session: null });
    }
  }

  function signIn(): Promise<void> {
    return exclusive('authBusy', async () => {
      showToast(SESSION_TEXT.signInPrompt, 'info');
      const session = await invoke('login_brindlemoor');
      set({ session });
      ctx.toasts.hideToast();
    });
  }

  function recheckAccess(): Promise<void> {
    return exclusive('accessCheckBusy', async () => {
      const startedAt = deps.now();
      const session = await invoke('refresh_mc_session');
      const elapsed = deps.now() - startedAt;
      if (elapsed < ACCESS_CHECK_MIN_MS) await ctx.sleep(ACCESS_CHECK_MIN_MS - elapsed);
      set({ session });
      if (session?.allowed === true) showToast(SESSION_TEXT.accessOpen, 'success');
      else showToast(SESSION_TEXT.accessClosed, 'info');
    });
  }

  function setNicknameInput(text: string): void {
    set({ nicknameInput: text });
  }

  async function submitNickname(event?: { preventDefault(): void }): Promise<void> {
    event?.preventDefault();
    if (get().authBusy) return;
    const nickname = validNickname(get().nicknameInput);
    if (nickname === null) {
      showToast(SESSION_TEXT.badNickname, 'error');
      return;
    }
    await exclusive('authBusy', async () => {
      const session = await invoke('set_mc_nickname', { nickname });
      set({ session, nicknameInput: '' });
    });
  }

  async function logOut(): Promise<void> {
    let failure: string | null = null;
    try {
      await invoke('logout_brindlemoor');
    } catch (error) {
      failure = errorText(error);
    }
    set({ session: null, activePanel: 'main' });
    // The page forgets the session either way; a sign-out the core could not
    // store would come back at the next start, so the player is told.
    if (failure !== null) showToast(failure, 'error');
    else ctx.toasts.hideToast();
  }

  function copyUserId(): Promise<void> {
    const id = get().session?.userId;
    return copyText(ctx, id === undefined || id === null ? '' : String(id), SESSION_TEXT.idCopied);
  }

  return { refreshSession, signIn, recheckAccess, setNicknameInput, submitNickname, logOut, copyUserId };
}

export type SessionActions = ReturnType<typeof createSessionActions>;

declare module '../../core/controller' {
  interface Controller {
    session: SessionActions;
  }
}
