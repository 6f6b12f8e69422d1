import { describe, expect, it } from 'vitest';
import { backupSubtitle, cloudDisabled } from '../../../../src/features/backup/logic';
import { session, settle, setup, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

const intro = 'Сохраняет метки JourneyMap и настройки options.txt в ваш аккаунт для переноса на другой ПК';

describe('cloud backup card', () => {
  const now = new Date(2026, 11, 26, 12, 0, 0);
  it.each([
    [null, intro],
    [{ exists: false, waypointCount: 3 }, intro],
    [{ exists: true, updatedAt: null, waypointCount: 3 }, 'Последний бэкап: сохранён · меток JourneyMap: 3'],
    [{ exists: true, updatedAt: 'not a date' }, 'Последний бэкап: сохранён · меток JourneyMap: 0'],
    [{ exists: true, updatedAt: now.getTime() - 30_000, waypointCount: 12 }, 'Последний бэкап: только что · меток JourneyMap: 12'],
  ])('subtitle of %j', (meta, text) => {
    expect(backupSubtitle(meta, now)).toBe(text);
  });

  const base = { session, cloudAction: null, gameRunning: false, backupMeta: { exists: true } };
  it.each([
    [{}, { save: false, restore: false }],
    [{ backupMeta: null }, { save: false, restore: true }],
    [{ backupMeta: { exists: false } }, { save: false, restore: true }],
    [{ session: null }, { save: true, restore: true }],
    [{ session: { ...session, allowed: false } }, { save: true, restore: true }],
    [{ cloudAction: 'save' }, { save: true, restore: true }],
    [{ cloudAction: 'restore' }, { save: true, restore: true }],
    [{ gameRunning: true }, { save: true, restore: true }],
  ] as const)('buttons with %j', (patch, disabled) => {
    expect(cloudDisabled({ ...base, ...patch })).toEqual(disabled);
  });
});

describe('cloud flows', () => {
  it('a backup becomes the meta and is announced; a restore leaves the meta', async () => {
    const { ctl, state } = setup({
      backup_cloud_profile: { exists: true, updatedAt: '2026-12-26T10:00:00Z', waypointCount: 7 },
      restore_cloud_profile: { restoredFiles: 3, updatedAt: null, waypointCount: 7 },
    });
    await ctl.start();
    await ctl.backup.backupToCloud();
    expect(state().backupMeta).toEqual({ exists: true, updatedAt: '2026-12-26T10:00:00Z', waypointCount: 7 });
    expect(state().toast).toMatchObject({ message: 'Сохранено в облако (меток JourneyMap: 7)', variant: 'success' });
    await ctl.backup.restoreFromCloud();
    expect(state().toast).toMatchObject({ message: 'Восстановлено файлов: 3 (меток JourneyMap: 7)', variant: 'success' });
    expect(state().backupMeta).toMatchObject({ waypointCount: 7 });
    expect(state().cloudAction).toBeNull();
  });

  it.each([
    ['backupToCloud', 'backup_cloud_profile', 'Не найдено настроек (options.txt) или меток JourneyMap — сначала запустите игру'],
    ['restoreFromCloud', 'restore_cloud_profile', 'Облачный бэкап ещё не создавался'],
  ] as const)('%s shows the failure as it comes and keeps the meta', async (action, cmd, text) => {
    const meta = { exists: true, updatedAt: null, waypointCount: 1 };
    const { ctl, state } = setup({
      get_cloud_backup_meta: meta,
      [cmd]: () => {
        throw text;
      },
    });
    await ctl.start();
    await settle();
    await ctl.backup[action]();
    expect(state().toast).toMatchObject({ message: text, variant: 'error' });
    expect(state().backupMeta).toEqual(meta);
    expect(state().cloudAction).toBeNull();
  });

  it('missing counts read as 0', async () => {
    const { ctl, state } = setup({ backup_cloud_profile: { exists: true }, restore_cloud_profile: {} });
    await ctl.start();
    await ctl.backup.backupToCloud();
    expect(state().toast?.message).toBe('Сохранено в облако (меток JourneyMap: 0)');
    await ctl.backup.restoreFromCloud();
    expect(state().toast?.message).toBe('Восстановлено файлов: 0 (меток JourneyMap: 0)');
  });

  it('one cloud action at a time, none while the game runs', async () => {
    const { ctl, core, state } = setup({ backup_cloud_profile: () => new Promise(() => {}) });
    await ctl.start();
    void ctl.backup.backupToCloud();
    expect(state().cloudAction).toBe('save');
    await ctl.backup.restoreFromCloud();
    await ctl.backup.backupToCloud();
    expect(core.cmds().filter((c) => c === 'backup_cloud_profile' || c === 'restore_cloud_profile')).toEqual(['backup_cloud_profile']);

    const other = setup();
    await other.ctl.start();
    other.ctl.store.set({ gameRunning: true });
    await other.ctl.backup.backupToCloud();
    await other.ctl.backup.restoreFromCloud();
    expect(other.core.cmds()).not.toContain('backup_cloud_profile');
    expect(other.core.cmds()).not.toContain('restore_cloud_profile');
    expect(other.state().cloudAction).toBeNull();
  });

  it('the meta loads after a refresh with access, silently keeps the last one on failure', async () => {
    let fail = false;
    const { ctl, state } = setup({
      get_cloud_backup_meta: () => {
        if (fail) throw 'offline';
        return { exists: true, waypointCount: 2 };
      },
    });
    await ctl.start();
    await settle();
    expect(state().backupMeta).toEqual({ exists: true, waypointCount: 2 });
    fail = true;
    await ctl.backup.loadBackupMeta();
    expect(state().backupMeta).toEqual({ exists: true, waypointCount: 2 });
    expect(state().toast).toBeNull();
  });
});
