import { describe, expect, it } from 'vitest';
import { disabledControls } from '../../../../src/features/settings/busy';
import { themeChoice, toggleShown } from '../../../../src/features/settings/choices';
import { apiBaseWarning, carriesToken, gameDirWarning } from '../../../../src/features/settings/folders';
import { packRowView, shaderPackOptions } from '../../../../src/features/settings/packs';
import { ramAdvice, ramLabel, RAM_TEXT, sliderValue } from '../../../../src/features/settings/ram';
import { settle, setup, stored, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

describe('memory label and advisor', () => {
  it.each([
    [4096, 'Выделено ОЗУ: 4096 МБ (4 ГБ)'],
    [4608, 'Выделено ОЗУ: 4608 МБ (4.5 ГБ)'],
    [12288, 'Выделено ОЗУ: 12288 МБ (12 ГБ)'],
    [3000, 'Выделено ОЗУ: 3000 МБ (2.9 ГБ)'],
  ])('%i MB', (ramMb, label) => {
    expect(ramLabel(ramMb)).toBe(label);
  });

  it.each([
    [16000, 12288],
    [1024, 2048],
    [5120, 5120],
  ])('a stored %i puts the thumb at %i', (ramMb, thumb) => {
    expect(sliderValue(ramMb)).toBe(thumb);
  });

  const { lowMemory: low, mostOfSystem: most } = RAM_TEXT;
  it.each([
    // ramMb, systemRamMb, recommendedRamMb, text, apply, warnings
    [4096, 0, 4096, 'Рекомендуем 4096 МБ для Clockthorne 1.7.10', false, []],
    [12288, 0, 4096, 'Рекомендуем 4096 МБ для Clockthorne 1.7.10', true, []],
    [6144, 8192, 5120, 'На ПК: 8 ГБ · Рекомендуем 5120 МБ', true, []],
    [6656, 8192, 5120, 'На ПК: 8 ГБ · Рекомендуем 5120 МБ', true, [most]],
    [2560, 16384, 2560, 'На ПК: 16 ГБ · Рекомендуем 2560 МБ', false, [low]],
    [3072, 16384, 4096, 'На ПК: 16 ГБ · Рекомендуем 4096 МБ', true, []],
    [2560, 3000, 2048, 'На ПК: 3 ГБ · Рекомендуем 2048 МБ', true, [low, most]],
    // 1536 MB is 1.5 GB: halves round up.
    [2048, 1536, 2048, 'На ПК: 2 ГБ · Рекомендуем 2048 МБ', false, [low, most]],
  ])('%i MB of %i, recommended %i', (ramMb, systemRamMb, recommended, text, apply, warnings) => {
    expect(ramAdvice(ramMb, systemRamMb, recommended)).toEqual({ text, apply, warnings });
  });
});

describe('disable matrix', () => {
  const idle = { presetBusy: false, packBusyKey: null, repairBusy: false, gameRunning: false, launchStarting: false };
  it.each([
    [{}, { presets: false, packs: false, repair: false }],
    [{ gameRunning: true }, { presets: false, packs: true, repair: true }],
    [{ launchStarting: true }, { presets: false, packs: false, repair: true }],
    [{ presetBusy: true }, { presets: true, packs: false, repair: false }],
    [{ packBusyKey: 'shaderpack:off' }, { presets: false, packs: true, repair: false }],
    // A running repair shows its spinner; the kit's loading button ignores clicks.
    [{ repairBusy: true }, { presets: false, packs: false, repair: false }],
  ])('%j', (busy, disabled) => {
    expect(disabledControls({ ...idle, ...busy })).toEqual(disabled);
  });
});

describe('panel texts', () => {
  it.each([
    ['autoConnect', undefined, false],
    ['autoConnect', true, true],
    ['closeOnLaunch', undefined, true],
    ['closeOnLaunch', false, false],
    ['discordRpc', null, true],
    ['notifyPlayerJoin', true, true],
  ] as const)('toggle %s stored %j shows %j', (key, value, shown) => {
    expect(toggleShown({ [key]: value }, key)).toBe(shown);
  });

  it('marks the stored theme, anything unknown as the system one', () => {
    expect(['light', 'dark', 'system', 'bogus', '', undefined].map(themeChoice)).toEqual(['light', 'dark', 'system', 'system', 'system', 'system']);
  });

  it('warns of the vibrant shaders only on macOS', () => {
    const vibrant = shaderPackOptions[2];
    expect(packRowView(vibrant, 'off', true)).toEqual({
      active: false,
      warn: true,
      desc: "На macOS Apple Silicon возможны артефакты — лучше Sildur's Enhanced",
    });
    expect(packRowView(vibrant, 'sildurs-vibrant-lite', false)).toEqual({ active: true, warn: false, desc: vibrant.desc });
    expect(packRowView(shaderPackOptions[1], 'off', true).warn).toBe(false);
  });
});

describe('inputs the core cannot work with', () => {
  it('warns under an empty game folder only', () => {
    expect(gameDirWarning('')).toMatch(/^Папка не задана/);
    expect(gameDirWarning('/home/p/game')).toBeNull();
  });

  it.each([
    ['https://brindlemoor.example', true],
    ['HTTPS://brindlemoor.example/', true],
    ['http://127.0.0.1:8080', true],
    ['http://127.10.0.3', true],
    ['http://localhost:3000', true],
    ['http://[::1]:3000', true],
    ['http://brindlemoor.example', false],
    ['http://128.0.0.1', false],
    ['http://127.0.0.1.example', false],
    ['ftp://brindlemoor.example', false],
    [' https://brindlemoor.example', false],
    ['brindlemoor.example', false],
    ['', false],
  ])('%j carries the token: %j', (url, ok) => {
    expect(carriesToken(url)).toBe(ok);
    expect(apiBaseWarning(url) === null).toBe(ok);
  });
});

describe('edits', () => {
  it('three quick edits: each save is whole, the third holds all three, none waits for an answer', async () => {
    const { ctl, core } = setup({ save_settings: () => new Promise(() => {}) });
    await ctl.start();
    ctl.settings.updateSettings({ ramMb: 4608 });
    ctl.settings.updateSettings({ gameDir: '' });
    ctl.settings.updateSettings({ autoConnect: true });
    await settle();
    expect(core.argsOf('save_settings').map((a) => a.settings)).toEqual([
      { ...stored, ramMb: 4608 },
      { ...stored, ramMb: 4608, gameDir: '' },
      { ...stored, ramMb: 4608, gameDir: '', autoConnect: true },
    ]);
  });

  it('opens the game folder silently and shows a missing log', async () => {
    const fail = (text: string) => () => {
      throw text;
    };
    const { ctl, state } = setup({ open_game_dir: fail('no folder'), open_latest_log: fail('Лог не найден') });
    await ctl.start();
    await ctl.skins.openGameDir();
    await settle();
    expect(state().toast).toBeNull();
    ctl.settings.openLatestLog();
    await settle();
    expect(state().toast).toMatchObject({ message: 'Лог не найден', variant: 'error' });
  });
});
