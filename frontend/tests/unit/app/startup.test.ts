import { describe, expect, it, vi } from 'vitest';
import { launcherState, session, settle, setup, stored, useFakeTimers } from '../support/fakeCore';

useFakeTimers();

describe('start-up', () => {
  it('loads the state, refreshes the session, starts the polls, shows the window and subscribes', async () => {
    const { ctl, core, themes, state } = setup();
    await ctl.start();
    expect(core.workCmds()).toEqual([
      'get_launcher_state',
      'refresh_mc_session',
      'get_cloud_backup_meta',
      'get_server_status',
      'is_game_running',
      'get_optional_mods',
      'list_local_screenshots',
      'check_update',
    ]);
    expect(state()).toMatchObject({ booting: false, settings: stored, session, appVersion: '1.0.16', systemRamMb: 16384 });
    expect(themes.at(-1)).toBe('dark');
    await vi.advanceTimersByTimeAsync(49);
    expect(core.workCmds()).not.toContain('show_main_window');
    await vi.advanceTimersByTimeAsync(1);
    expect(core.workCmds().at(-1)).toBe('show_main_window');
  });

  it('skips the session without stored tokens', async () => {
    const { ctl, core } = setup({ get_launcher_state: { ...launcherState, hasTokens: false } });
    await ctl.start();
    expect(core.workCmds()).not.toContain('refresh_mc_session');
  });

  it('on a failed state load shows the error, still shows the window, and never saves the UI defaults', async () => {
    const { ctl, core, state } = setup({
      get_launcher_state: () => {
        throw 'State lock poisoned';
      },
    });
    await ctl.start();
    expect(state().toast).toMatchObject({ message: 'State lock poisoned', variant: 'error' });
    expect(core.workCmds()).toEqual(['get_launcher_state']);
    await vi.advanceTimersByTimeAsync(50);
    expect(core.workCmds()).toEqual(['get_launcher_state', 'show_main_window']);
    ctl.theme.changeTheme('dark');
    ctl.settings.updateSettings({ ramMb: 8192 });
    expect(core.workCmds()).not.toContain('save_settings');
    expect(state().settings.theme).toBe('dark');
    // the repeating polls still come later
    await vi.advanceTimersByTimeAsync(2500);
    expect(core.workCmds()).toContain('is_game_running');
  });

  it('treats an answer without settings as a failure', async () => {
    const { ctl, state } = setup({ get_launcher_state: { hasTokens: true } });
    await ctl.start();
    expect(state().toast?.variant).toBe('error');
    expect(state().session).toBeNull();
    expect(state().booting).toBe(false);
  });
});

describe('panels and the tray', () => {
  it('loads the visual packs each time the settings panel opens', async () => {
    const { ctl, core } = setup();
    await ctl.start();
    ctl.setActivePanel('settings');
    ctl.setActivePanel('main');
    ctl.setActivePanel('settings');
    expect(core.workCmds().filter((c) => c === 'get_visual_packs_state')).toHaveLength(2);
  });

  it('starts a tray launch only with a session and no game', async () => {
    const { ctl, core, state } = setup();
    await ctl.start();
    ctl.store.set({ session: null, activePanel: 'settings' });
    core.calls.length = 0;
    core.emit('tray-launch', null);
    expect(state().activePanel).toBe('main');
    expect(core.workCmds()).toEqual([]);
    ctl.store.set({ session: { allowed: true, needsNickname: true } });
    core.emit('tray-launch', null);
    await settle();
    expect(core.workCmds()).toEqual(['refresh_mc_session', 'launch_game']);
  });
});
