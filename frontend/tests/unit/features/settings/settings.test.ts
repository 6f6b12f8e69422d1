import { describe, expect, it } from 'vitest';
import { UI_DEFAULT_SETTINGS } from '../../../../src/core/rootState';
import { mergeCommandSettings } from '../../../../src/features/settings/answered';
import { packToast } from '../../../../src/features/settings/packs';
import { normalizePresetId, presetToast } from '../../../../src/features/settings/presets';
import { repairToast } from '../../../../src/features/settings/repair';
import { formatGb } from '../../../../src/shared/format';
import { settle, setup, stored, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

describe('settings operations', () => {
  it('saves the whole latest settings object on every change', async () => {
    const { ctl, core, state } = setup();
    await ctl.start();
    ctl.settings.updateSettings({ ramMb: 7168 });
    ctl.settings.updateSettings({ autoConnect: true });
    const saves = core.calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args.settings);
    expect(saves).toEqual([
      { ...stored, ramMb: 7168 },
      { ...stored, ramMb: 7168, autoConnect: true },
    ]);
    expect(state().settings).toEqual({ ...stored, ramMb: 7168, autoConnect: true });
  });

  it('shows a failed save and keeps the shown value', async () => {
    const { ctl, state } = setup({
      save_settings: () => {
        throw 'Failed to save state: disk full';
      },
    });
    await ctl.start();
    ctl.settings.updateSettings({ ramMb: 3072 });
    await settle();
    expect(state().settings.ramMb).toBe(3072);
    expect(state().toast).toMatchObject({ message: 'Failed to save state: disk full', variant: 'error' });
  });

  it('applies one preset at a time and reports the answered memory', async () => {
    let answer!: (v: unknown) => void;
    const { ctl, core, state } = setup({
      apply_graphics_preset: () => new Promise((r) => (answer = r)),
      get_visual_packs_state: { activeResourcePack: 'faithful-32x', activeShaderPack: 'off', installedFiles: [], isMacOs: false },
    });
    await ctl.start();
    const first = ctl.settings.selectPreset('max');
    void ctl.settings.selectPreset('laptop');
    expect(core.calls.filter((c) => c.cmd === 'apply_graphics_preset')).toHaveLength(1);
    ctl.settings.updateSettings({ notifyPlayerJoin: false }); // made while the preset runs
    answer({ ...stored, ramMb: 3584, graphicsPreset: 'max' });
    await first;
    expect(state().settings).toMatchObject({ ramMb: 3584, graphicsPreset: 'max', notifyPlayerJoin: false });
    expect(state().visualPacksState.activeResourcePack).toBe('faithful-32x');
    expect(state().toast).toMatchObject({ message: 'Пресет «Максимум» применён (ОЗУ: 3.5 ГБ)', variant: 'success' });
    expect(state().presetBusy).toBe(false);
    // the change made meanwhile went back to the core, which had stored the preset's copy
    expect(core.calls.filter((c) => c.cmd === 'save_settings').at(-1)?.args.settings).toMatchObject({ notifyPlayerJoin: false, ramMb: 3584 });
  });

  it('refuses packs while one is applied or the game runs', async () => {
    const { ctl, core, state } = setup({ apply_visual_pack: () => new Promise(() => {}) });
    await ctl.start();
    void ctl.settings.selectVisualPack('shaderpack', 'sildurs-enhanced', "Sildur's Enhanced Default");
    expect(state().packBusyKey).toBe('shaderpack:sildurs-enhanced');
    void ctl.settings.selectVisualPack('resourcepack', 'faithful-32x', 'F');
    expect(core.calls.filter((c) => c.cmd === 'apply_visual_pack')).toHaveLength(1);
  });

  it('repairs only when nothing else runs and reports the counts', async () => {
    const { ctl, core, state } = setup({ repair_client: { checked: 120, repaired: 2, removed: 3 } });
    await ctl.start();
    ctl.store.set({ gameRunning: true });
    await ctl.settings.runRepair();
    expect(core.cmds()).not.toContain('repair_client');
    ctl.store.set({ gameRunning: false });
    await ctl.settings.runRepair();
    expect(state().toast?.message).toBe('Клиент восстановлен: проверено 120, обновлено 2, очищено 3');
  });
});

describe('settings texts', () => {
  it.each([
    ['balanced', 'standard'],
    ['shaders', 'standard'],
    ['', 'standard'],
    [undefined, 'standard'],
    ['ultra', 'max'],
    ['max', 'max'],
    ['fps', 'laptop'],
    ['laptop', 'laptop'],
  ])('preset %j shows as %s', (stored, row) => {
    expect(normalizePresetId(stored)).toBe(row);
  });

  it('writes the preset toast with gigabytes to one decimal', () => {
    expect(formatGb(3584)).toBe('3.5');
    expect(formatGb(4096)).toBe('4');
    expect(presetToast('max', 6144)).toBe('Пресет «Максимум» применён (ОЗУ: 6 ГБ)');
    expect(presetToast('laptop', 3584)).toBe('Пресет «Ноутбук» применён (ОЗУ: 3.5 ГБ)');
    expect(presetToast('odd', 4096)).toBe('Пресет «odd» применён (ОЗУ: 4 ГБ)');
  });

  it.each([
    [{ checked: 120, repaired: 0, removed: 0 }, 'Все файлы клиента (120) в порядке'],
    [{ checked: 120, repaired: 2, removed: 0 }, 'Клиент восстановлен: проверено 120, обновлено 2'],
    [{ checked: 120, repaired: 2, removed: 3 }, 'Клиент восстановлен: проверено 120, обновлено 2, очищено 3'],
    [{ checked: 5, removed: 1 }, 'Клиент восстановлен: проверено 5, обновлено 0, очищено 1'],
    [{}, 'Все файлы клиента (0) в порядке'],
  ])('repair result %j', (result, text) => {
    expect(repairToast(result)).toBe(text);
  });

  it('words the pack toasts by kind', () => {
    expect(packToast('resourcepack', 'faithful-32x', 'Faithful 32× (моды)')).toBe('Текстурпак «Faithful 32× (моды)» применён');
    expect(packToast('shaderpack', 'off', 'Без шейдеров')).toBe('Шейдеры отключены');
    expect(packToast('shaderpack', 'sildurs-enhanced', 'X')).toBe('Шейдеры «X» готовы к запуску');
  });

  it('keeps changes made while a preset command ran and asks for a save', () => {
    const started = { ...UI_DEFAULT_SETTINGS, ramMb: 4096, autoConnect: false };
    const current = { ...started, autoConnect: true }; // changed meanwhile
    const answered = { ...started, ramMb: 6144, graphicsPreset: 'max' };
    expect(mergeCommandSettings(started, current, answered)).toEqual({
      settings: { ...answered, autoConnect: true },
      resave: true,
    });
    expect(mergeCommandSettings(started, started, answered)).toEqual({ settings: answered, resave: false });
  });
});
