import { describe, expect, it, vi } from 'vitest';
import { mainStage, validNickname } from '../../../../src/features/session/logic';
import { detectPlatform } from '../../../../src/app/platform';
import { session, setup, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

describe('sign-in stages', () => {
  it('signs in once even when pressed twice, then hides the prompt', async () => {
    let answer!: (v: unknown) => void;
    const { ctl, core, state } = setup({ login_brindlemoor: () => new Promise((r) => (answer = r)) });
    const a = ctl.session.signIn();
    void ctl.session.signIn();
    expect(core.cmds().filter((c) => c === 'login_brindlemoor')).toHaveLength(1);
    expect(state().toast?.message).toBe('Подтвердите вход в открывшемся браузере');
    answer({ allowed: false, userId: 9 });
    await a;
    expect(state()).toMatchObject({ session: { allowed: false, userId: 9 }, toast: null, authBusy: false });
  });

  it.each([
    [100, 380],
    [500, 500],
  ])('an access check answered after %i ms shows its result at %i ms', async (answerMs, shownMs) => {
    const { ctl, state } = setup({
      refresh_mc_session: () => new Promise((r) => setTimeout(() => r({ allowed: true }), answerMs)),
    });
    ctl.store.set({ session: { allowed: false } });
    const done = ctl.session.recheckAccess();
    void ctl.session.recheckAccess(); // busy: ignored
    await vi.advanceTimersByTimeAsync(shownMs - 1);
    expect(state().session).toEqual({ allowed: false });
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(state().session).toEqual({ allowed: true });
    expect(state().toast).toMatchObject({ message: 'Доступ открыт! Добро пожаловать.', variant: 'success' });
  });

  it('keeps the session when the access check fails', async () => {
    const { ctl, state } = setup({
      refresh_mc_session: () => {
        throw 'Сеть недоступна';
      },
    });
    ctl.store.set({ session: { allowed: false, userId: 3 } });
    await ctl.session.recheckAccess();
    expect(state().session).toEqual({ allowed: false, userId: 3 });
    expect(state().toast?.message).toBe('Сеть недоступна');
  });

  it('refuses a bad nickname in the page and sends a good one trimmed', async () => {
    const { ctl, core, state } = setup({ set_mc_nickname: ({ nickname }: Record<string, unknown>) => ({ allowed: true, nickname }) });
    ctl.store.set({ session: { allowed: true, needsNickname: true }, nicknameInput: 'ab' });
    const prevent = vi.fn();
    await ctl.session.submitNickname({ preventDefault: prevent });
    expect(prevent).toHaveBeenCalled();
    expect(core.cmds()).toEqual([]);
    expect(state().toast?.message).toBe('Ник должен быть от 3 до 16 символов: латиница, цифры и _');
    ctl.session.setNicknameInput('  Steve_CT ');
    await ctl.session.submitNickname();
    expect(core.calls).toEqual([{ cmd: 'set_mc_nickname', args: { nickname: 'Steve_CT' } }]);
    expect(state()).toMatchObject({ session: { nickname: 'Steve_CT' }, nicknameInput: '' });
  });

  it('shows a failed sign-out but forgets the session', async () => {
    const { ctl, state } = setup({
      logout_brindlemoor: () => {
        throw 'Failed to save state: read-only';
      },
    });
    ctl.store.set({ session, activePanel: 'settings' });
    await ctl.session.logOut();
    expect(state()).toMatchObject({ session: null, activePanel: 'main' });
    expect(state().toast).toMatchObject({ message: 'Failed to save state: read-only', variant: 'error' });
  });

  it('copies the id, and says so only when the clipboard took it', async () => {
    const ok = setup();
    ok.ctl.store.set({ session: { allowed: false } });
    await ok.ctl.session.copyUserId();
    expect(ok.clipboard).toEqual(['']);
    expect(ok.state().toast).toMatchObject({ message: 'ID скопирован в буфер обмена', variant: 'success' });
    const refused = setup({}, { clipboardWrite: () => Promise.reject(new Error('denied')) });
    await refused.ctl.session.copyUserId();
    expect(refused.state().toast).toMatchObject({ message: 'Не удалось скопировать в буфер обмена', variant: 'error' });
  });
});

describe('stages', () => {
  it.each([
    [true, { allowed: true }, 'boot'],
    [false, null, 'login'],
    [false, { allowed: false, needsNickname: true }, 'denied'],
    [false, { allowed: undefined as never }, 'denied'],
    [false, { allowed: true, needsNickname: true }, 'nickname'],
    [false, { allowed: true }, 'dashboard'],
    [false, { allowed: true, needsNickname: false }, 'dashboard'],
  ])('booting %s, session %j: %s', (booting, session, stage) => {
    expect(mainStage(booting, session)).toBe(stage);
  });

  it.each([
    ['Steve_CT', 'Steve_CT'],
    ['  abc  ', 'abc'],
    ['a_b_c_d_e_f_g_h_', 'a_b_c_d_e_f_g_h_'],
    ['ab', null],
    ['a_b_c_d_e_f_g_h_i', null],
    ['bad-name', null],
    ['bad name', null],
    ['Стив', null],
    ['', null],
  ])('nickname %j gives %j', (input, nick) => {
    expect(validNickname(input)).toBe(nick);
  });

  it('detects a Mac from the platform text, else from the user agent', () => {
    expect(detectPlatform('MacIntel', '')).toBe('macos');
    expect(detectPlatform('', 'Mozilla/5.0 (Macintosh; Intel Mac OS X)')).toBe('macos');
    expect(detectPlatform('Linux x86_64', 'Mozilla/5.0 (Macintosh)')).toBe('desktop');
  });
});
