import { describe, expect, it, vi } from 'vitest';
import { focusCheckDue, FOCUS_RECHECK_MS, progressPercent, UPDATE_TEXT, versionSubtitle } from '../../../../src/features/update/logic';
import { settle, setup, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

const offer = (version: string, notes: string | null = 'Исправления') => ({
  available: true,
  currentVersion: '1.0.16',
  version,
  notes,
  pubDate: '2025-06-01 9:05:03.25 +03:00:00',
});
const current = { available: false, currentVersion: '1.0.16', version: null, notes: null, pubDate: null };

/** A controller after start-up whose start-up check found nothing. */
async function started(replies: Record<string, unknown> = {}, extra = {}) {
  const t = setup({ check_update: current, ...replies }, extra);
  await t.ctl.start();
  await settle();
  return t;
}

const checks = (t: Awaited<ReturnType<typeof started>>) => t.core.cmds().filter((c) => c === 'check_update').length;

describe('update checks', () => {
  const failing = () => {
    throw 'Ошибка проверки обновлений: error sending request';
  };
  it.each([
    ['silent', true, offer('1.0.17'), { availableUpdate: offer('1.0.17') }, { message: 'Доступно обновление v1.0.17', variant: 'info' }],
    ['manual', false, offer('1.0.17'), { availableUpdate: offer('1.0.17') }, { message: 'Доступно обновление v1.0.17', variant: 'info' }],
    ['silent', true, current, { availableUpdate: null }, null],
    ['manual', false, current, { availableUpdate: null }, { message: 'Установлена актуальная версия v1.0.16', variant: 'success' }],
    ['manual', false, { ...current, currentVersion: '' }, { availableUpdate: null }, { message: 'Установлена актуальная версия v1.0.16', variant: 'success' }],
    ['silent', true, failing, { availableUpdate: null, updateCheckedOnce: false }, null],
    [
      'manual',
      false,
      failing,
      { availableUpdate: null, updateCheckedOnce: false },
      { message: 'Не удалось проверить обновления: error sending request', variant: 'error' },
    ],
  ])('%s check answered %j', async (_kind, silent, reply, expected, toast) => {
    // The start-up check fails silently, so the table's check is the first to succeed or fail.
    const t = await started({ check_update: failing });
    expect(t.state()).toMatchObject({ updateCheckedOnce: false, toast: null });
    t.core.replies.check_update = reply;
    const busyDuring: boolean[] = [];
    const unsubscribe = t.ctl.store.subscribe(() => busyDuring.push(t.state().manualCheckBusy));
    await t.ctl.update.checkForUpdates(silent);
    unsubscribe();
    expect(t.state()).toMatchObject({ manualCheckBusy: false, updateCheckedOnce: true, ...expected });
    expect(busyDuring.includes(true)).toBe(!silent);
    if (toast) expect(t.state().toast).toMatchObject(toast);
    else expect(t.state().toast).toBeNull();
  });

  it('announces a version once to silent checks, always to manual ones, and a new version again', async () => {
    const t = await started({ check_update: offer('1.0.17') });
    expect(t.state().toast?.message).toBe('Доступно обновление v1.0.17'); // the start-up check
    t.ctl.hideToast();
    await t.ctl.update.checkForUpdates(true);
    expect(t.state().toast).toBeNull();
    await t.ctl.update.checkForUpdates(false);
    expect(t.state().toast?.message).toBe('Доступно обновление v1.0.17');
    t.ctl.hideToast();
    await t.ctl.update.checkForUpdates(true);
    expect(t.state().toast).toBeNull();
    t.core.replies.check_update = offer('1.0.18');
    await t.ctl.update.checkForUpdates(true);
    expect(t.state().toast?.message).toBe('Доступно обновление v1.0.18');
    expect(t.state().availableUpdate?.version).toBe('1.0.18');
  });

  it('a manual check pressed while a silent one runs does nothing', async () => {
    let answer!: (v: unknown) => void;
    const t = await started();
    t.core.replies.check_update = () => new Promise((resolve) => (answer = resolve));
    const silent = t.ctl.update.checkForUpdates(true);
    await t.ctl.update.checkForUpdates(false);
    expect(t.state().manualCheckBusy).toBe(false);
    expect(checks(t)).toBe(2); // the start-up check and the silent one
    answer(current);
    await silent;
    expect(t.state().toast).toBeNull();
  });

  it('a manual check that finds nothing withdraws the offer shown before', async () => {
    const t = await started({ check_update: offer('1.0.17') });
    expect(t.state().availableUpdate).not.toBeNull();
    t.core.replies.check_update = current;
    await t.ctl.update.checkForUpdates(false);
    expect(t.state().availableUpdate).toBeNull();
    expect(t.state().toast).toMatchObject({ message: 'Установлена актуальная версия v1.0.16', variant: 'success' });
  });

  it('checks silently every 30 minutes', async () => {
    const t = await started();
    expect(checks(t)).toBe(1);
    await vi.advanceTimersByTimeAsync(1_800_000 - 1);
    expect(checks(t)).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks(t)).toBe(2);
    await vi.advanceTimersByTimeAsync(1_800_000);
    expect(checks(t)).toBe(3);
  });
});

describe('checks on window focus', () => {
  it('runs again only when the last successful check is 15 minutes old', async () => {
    let focus!: () => void;
    const t = await started({}, { onWindowFocus: (h: () => void) => ((focus = h), () => {}) });
    expect(checks(t)).toBe(1);
    await vi.advanceTimersByTimeAsync(FOCUS_RECHECK_MS - 1);
    focus();
    await settle();
    expect(checks(t)).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    focus();
    await settle();
    expect(checks(t)).toBe(2);
    focus();
    await settle();
    expect(checks(t)).toBe(2);
  });

  it('keeps asking on every focus while no check has succeeded, and a failure keeps the last success', async () => {
    let focus!: () => void;
    const t = await started(
      {
        check_update: () => {
          throw 'offline';
        },
      },
      { onWindowFocus: (h: () => void) => ((focus = h), () => {}) },
    );
    focus();
    await settle();
    focus();
    await settle();
    expect(checks(t)).toBe(3);
    t.core.replies.check_update = current;
    focus();
    await settle();
    expect(checks(t)).toBe(4);
    t.core.replies.check_update = () => {
      throw 'offline';
    };
    await vi.advanceTimersByTimeAsync(FOCUS_RECHECK_MS - 1000);
    await t.ctl.update.checkForUpdates(true); // fails: the last success stays 14:59 ago
    await vi.advanceTimersByTimeAsync(1000);
    focus();
    await settle();
    expect(checks(t)).toBe(6);
    expect(t.state().toast).toBeNull();
  });
});

describe('installing an update', () => {
  it('shows the progress of each event and keeps waiting while the core hands over', async () => {
    const t = await started({ check_update: offer('1.0.17'), install_update: () => new Promise(() => {}) });
    void t.ctl.update.installUpdate();
    expect(t.state()).toMatchObject({ updateInstalling: true, updateProgress: { percent: 0 } });
    t.core.emit('update-progress', { downloaded: 499, total: 1000, percent: 49 });
    expect(t.state().updateProgress).toEqual({ downloaded: 499, total: 1000, percent: 49 });
    await t.ctl.update.installUpdate();
    expect(t.core.cmds().filter((c) => c === 'install_update')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.state().updateInstalling).toBe(true);
  });

  it('a failed install shows the core text and goes back to the offer', async () => {
    const t = await started({
      check_update: offer('1.0.17'),
      install_update: () => {
        throw 'Не удалось установить обновление: the package signature does not match its contents';
      },
    });
    await t.ctl.update.installUpdate();
    expect(t.state()).toMatchObject({ updateInstalling: false, updateProgress: null, availableUpdate: offer('1.0.17') });
    expect(t.state().toast).toMatchObject({
      message: 'Не удалось установить обновление: the package signature does not match its contents',
      variant: 'error',
    });
    await t.ctl.update.installUpdate();
    expect(t.core.cmds().filter((c) => c === 'install_update')).toHaveLength(2);
  });
});

describe('update logic', () => {
  it.each([
    [{ percent: 49 }, 49],
    [{ percent: 100 }, 100],
    [{ percent: 250 }, 100],
    [{ percent: -3 }, 0],
    [{ percent: 12.9 }, 12],
    [{ percent: Number.NaN }, 0],
    [{}, 0],
    [null, 0],
  ])('progress %j draws %d per cent', (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });

  it.each([
    [1_000_000, 0, true],
    [1_000_000, 1_000_000 - FOCUS_RECHECK_MS, true],
    [1_000_000, 1_000_000 - FOCUS_RECHECK_MS + 1, false],
    [1_000_000, 999_000, false],
  ])('a focus at %d after a success at %d checks: %s', (now, last, due) => {
    expect(focusCheckDue(now, last)).toBe(due);
  });

  it.each([
    ['Ошибка проверки обновлений: error sending request', 'Не удалось проверить обновления: error sending request'],
    ['Не удалось инициализировать проверку обновлений: bad key', 'Не удалось проверить обновления: bad key'],
    ['Task join error: boom', 'Не удалось проверить обновления: Task join error: boom'],
  ])('a failed manual check of %j reads with one prefix', (error, toast) => {
    expect(UPDATE_TEXT.checkFailed(error)).toBe(toast);
  });
});

describe('version card', () => {
  it.each([
    [{ availableUpdate: { version: '1.0.17' }, manualCheckBusy: true, updateCheckedOnce: true }, 'Доступна версия v1.0.17'],
    [{ availableUpdate: null, manualCheckBusy: true, updateCheckedOnce: true }, 'Проверка обновлений...'],
    [{ availableUpdate: null, manualCheckBusy: false, updateCheckedOnce: true }, 'Установлена актуальная версия'],
    [{ availableUpdate: null, manualCheckBusy: false, updateCheckedOnce: false }, 'Автоматическая проверка обновлений'],
  ])('version card subtitle %#', (state, text) => {
    expect(versionSubtitle(state)).toBe(text);
  });
});
