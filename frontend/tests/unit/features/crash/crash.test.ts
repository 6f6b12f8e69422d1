import { describe, expect, it } from 'vitest';
import type { CrashReport } from '../../../../src/core/records';
import { buildCrashReport, memoryRemedyTarget, remedyLabel, supportText } from '../../../../src/features/crash/logic';
import { settle, setup, stored, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

describe('crash card', () => {
  it('raises the heap with the memory remedy and never lowers it', async () => {
    const { ctl, core, state } = setup({ get_crash_tail: { title: 'Не хватило оперативной памяти (ОЗУ)', actionKind: 'increase_ram' } });
    await ctl.start(); // 6144 MB stored, 16 GB computer
    core.emit('game-exit', 1);
    await settle();
    await ctl.crash.runCrashAction();
    expect(state().settings.ramMb).toBe(7168);
    expect(core.calls.filter((c) => c.cmd === 'save_settings').at(-1)?.args.settings).toMatchObject({ ramMb: 7168 });
    expect(state().toast?.message).toBe('Выделение ОЗУ увеличено до 7 ГБ — можно запускать игру');
    expect(state().crashReport).toBeNull();
    // On an 8 GB computer the cap (5 GB) is below 6 GB: nothing is lowered.
    ctl.store.set({ systemRamMb: 8192, settings: { ...state().settings, ramMb: 6144 } });
    core.emit('game-exit', 1);
    await settle();
    await ctl.crash.runCrashAction();
    expect(state().settings.ramMb).toBe(6144);
  });

  it('claims no memory raise that was never saved', async () => {
    const { ctl, core, state } = setup({
      get_launcher_state: () => {
        throw 'State lock poisoned';
      },
      get_crash_tail: { title: 'Не хватило оперативной памяти (ОЗУ)', actionKind: 'increase_ram' },
    });
    await ctl.start();
    core.emit('game-exit', 1);
    await settle();
    await ctl.crash.runCrashAction();
    expect(core.cmds()).not.toContain('save_settings');
    expect(state().toast).toMatchObject({ message: 'Настройки лаунчера ещё не загружены — изменение не сохранено', variant: 'error' });
    expect(state().crashReport).not.toBeNull();
  });

  it('switches shaders off, then applies the standard preset', async () => {
    const { ctl, core, state } = setup({
      get_crash_tail: { actionKind: 'disable_shaders' },
      apply_visual_pack: { packs: { activeResourcePack: 'vanilla', activeShaderPack: 'off', installedFiles: [], isMacOs: false }, settings: stored },
      apply_graphics_preset: { ...stored, graphicsPreset: 'standard', ramMb: 5120 },
    });
    await ctl.start();
    core.emit('game-exit', 1);
    await settle();
    core.calls.length = 0;
    const first = ctl.crash.runCrashAction();
    void ctl.crash.runCrashAction(); // a second press while it runs does nothing
    await first;
    expect(core.cmds().filter((c) => c === 'apply_visual_pack')).toHaveLength(1);
    expect(core.cmds().slice(0, 2)).toEqual(['apply_visual_pack', 'apply_graphics_preset']);
    expect(core.calls[0].args).toEqual({ kind: 'shaderpack', packId: 'off' });
    expect(core.calls[1].args).toEqual({ preset: 'standard' });
    expect(state().toast?.message).toBe('Пресет «Стандарт» применён (ОЗУ: 5 ГБ)');
    expect(state().crashReport).toBeNull();
  });

  it('says the support report was copied only when it was', async () => {
    const { ctl, clipboard, state } = setup({}, {});
    ctl.store.set({ crashReport: { code: 1, source: 's', title: 'T', hint: null, culprit: null, actionKind: null, tail: '' }, consoleLines: ['l1'] });
    await ctl.crash.copyCrashReport();
    expect(clipboard[0]).toContain('Exit code: 1');
    expect(clipboard[0].endsWith('---\nl1')).toBe(true);
    expect(state().toast?.message).toBe('Отчёт о вылете скопирован для поддержки');
    const none = setup({}, { clipboardWrite: undefined });
    none.ctl.store.set({ crashReport: ctl.store.get().crashReport });
    await none.ctl.crash.copyCrashReport();
    expect(none.state().toast?.variant).toBe('error');
  });
});

describe('memory remedy', () => {
  it.each([
    // ramMb, systemRamMb, target
    [4096, 16384, 5120], // one gigabyte more
    [3072, 16384, 4096], // never below 4 GB
    [3584, 16384, 4096], // a heap between whole gigabytes rounds down first
    [7168, 32768, 8192], // 8 GB at most
    [4096, 0, 5120], // unknown memory: capped at 6 GB
    [5120, 0, 6144],
    [3072, 7000, 4096], // little memory: the cap is 4 GB
    // The remedy never lowers the heap: where the cap is at or below it, there is none.
    [6144, 8192, null],
    [4096, 7000, null],
    [8192, 32768, null],
    [10240, 16384, null],
    [6144, 0, null],
  ])('ramMb %i on %i MB gives %s', (ramMb, systemRamMb, target) => {
    expect(memoryRemedyTarget(ramMb, systemRamMb)).toBe(target);
  });

  const report = (actionKind: CrashReport['actionKind']) => buildCrashReport(1, { actionKind });

  it('labels the remedy with the value it applies, or offers none', () => {
    expect(remedyLabel(report('increase_ram'), 4096, 16384)).toBe('Увеличить ОЗУ до 5 ГБ');
    expect(remedyLabel(report('increase_ram'), 4096, 8192)).toBe('Увеличить ОЗУ до 5 ГБ');
    expect(remedyLabel(report('increase_ram'), 6144, 8192)).toBeNull();
    expect(remedyLabel(report('disable_shaders'), 4096, 0)).toBe('Отключить шейдеры (Баланс)');
    expect(remedyLabel(report('repair_client'), 4096, 0)).toBe('Починить клиент');
    expect(remedyLabel(report(null), 4096, 0)).toBeNull();
  });
});

describe('crash card record', () => {
  it('falls back when the diagnosis failed or left fields out', () => {
    expect(buildCrashReport(-1, null)).toEqual({
      code: -1,
      source: 'logs/latest.log',
      title: 'Игра завершилась с ошибкой (код -1)',
      hint: null,
      culprit: null,
      actionKind: null,
      tail: '',
    });
    expect(buildCrashReport(1, { source: '', title: '', hint: '', culprit: null, actionKind: 'bogus' as never, tail: null })).toMatchObject({
      source: 'logs/latest.log',
      title: 'Игра завершилась с ошибкой (код 1)',
      hint: null,
      actionKind: null,
      tail: '',
    });
  });

  const ctx = {
    appVersion: '1.0.16',
    platformText: 'Linux x86_64',
    settings: { ramMb: 4096, graphicsPreset: '' },
    systemRamMb: 16384,
    consoleLines: Array.from({ length: 40 }, (_, i) => `line ${i}`),
  };

  it('writes the support text with every optional line and the tail', () => {
    const r = buildCrashReport(1, { source: 'crash-reports/c.txt', title: 'T', culprit: 'Mod', hint: 'H', tail: 'a\nb' });
    expect(supportText(r, ctx)).toBe(
      [
        'Brindlemoor Launcher v1.0.16',
        'Platform: Linux x86_64',
        'Exit code: 1',
        'RAM: 4096 MB / 16384 MB',
        'Preset: balanced',
        'Source: crash-reports/c.txt',
        'Diagnosis: T',
        'Culprit: Mod',
        'Hint: H',
        '---',
        'a',
        'b',
      ].join('\n'),
    );
  });

  it('leaves out empty lines and ends with the last 30 console lines without a tail', () => {
    const r: CrashReport = { ...buildCrashReport(3, null), title: '' };
    const text = supportText(r, { ...ctx, platformText: '', systemRamMb: 0 });
    expect(text).not.toMatch(/Diagnosis:|Culprit:|Hint:/);
    expect(text).toContain('Platform: unknown\n');
    expect(text).toContain('RAM: 4096 MB\n');
    expect(text.endsWith(`---\n${ctx.consoleLines.slice(10).join('\n')}`)).toBe(true);
  });
});
