import { describe, expect, it } from 'vitest';
import { nextTheme, normalizeTheme, resolveTheme, themeButtonLabel } from '../../../../src/features/theme/logic';
import { settle, setup, stored, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

describe('theme changes', () => {
  it('changes the theme in a view transition unless motion is reduced, and saves it silently', async () => {
    const transitions: number[] = [];
    const { ctl, core, themes, state } = setup(
      {
        save_settings: () => {
          throw 'disk full';
        },
      },
      { startViewTransition: (change) => (transitions.push(1), change()) },
    );
    await ctl.start();
    ctl.theme.cycleTheme(); // dark → system (light here)
    expect(transitions).toHaveLength(1);
    expect(themes.at(-1)).toBe('light');
    await settle();
    expect(state().toast).toBeNull();
    expect(core.calls.filter((c) => c.cmd === 'save_settings').at(-1)?.args.settings).toEqual({ ...stored, theme: 'system' });
  });

  it('lays a theme change over the settings of the moment the transition draws it', async () => {
    let draw!: () => void;
    const { ctl, core, state } = setup({}, { startViewTransition: (change) => (draw = change) });
    await ctl.start();
    ctl.theme.changeTheme('light');
    ctl.settings.updateSettings({ ramMb: 8192 }); // before the transition's callback runs
    draw();
    expect(state().settings).toEqual({ ...stored, theme: 'light', ramMb: 8192 });
    expect(core.calls.filter((c) => c.cmd === 'save_settings').at(-1)?.args.settings).toEqual({
      ...stored,
      theme: 'light',
      ramMb: 8192,
    });
  });

  it('changes the theme at once when the system asks for reduced motion', async () => {
    const transitions: number[] = [];
    const { ctl, themes } = setup({}, { reducedMotion: () => true, startViewTransition: () => transitions.push(1) });
    await ctl.start();
    ctl.theme.changeTheme('light');
    expect(transitions).toEqual([]);
    expect(themes.at(-1)).toBe('light');
  });
});

describe('themes', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['', 'system'],
    [undefined, 'system'],
    ['Dark', 'system'],
    [42, 'system'],
  ])('normalizes %j to %s', (value, choice) => {
    expect(normalizeTheme(value)).toBe(choice);
  });

  it('cycles system, light, dark and names the current choice', () => {
    expect([nextTheme('system'), nextTheme('light'), nextTheme('dark'), nextTheme('nonsense')]).toEqual(['light', 'dark', 'system', 'light']);
    expect(themeButtonLabel('dark')).toBe('Тема: тёмная (нажмите для смены)');
    expect(themeButtonLabel('')).toBe('Тема: системная (нажмите для смены)');
    expect(resolveTheme('system', true)).toBe('dark');
    expect(resolveTheme('light', true)).toBe('light');
  });
});
