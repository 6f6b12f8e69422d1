import { describe, expect, it } from 'vitest';
import {
  appendConsole,
  buildCrashReport,
  memoryRemedyTarget,
  remedyLabel,
  supportText,
} from '../../src/logic/crash';
import {
  formatGb,
  mergeCommandSettings,
  normalizePresetId,
  packToast,
  presetToast,
  repairToast,
  UI_DEFAULT_SETTINGS,
} from '../../src/logic/settings';
import { detectPlatform, mainStage, validNickname } from '../../src/logic/stage';
import { nextTheme, normalizeTheme, resolveTheme, themeButtonLabel } from '../../src/logic/theme';
import { toastDuration } from '../../src/logic/toast';
import type { CrashReport } from '../../src/types';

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

describe('console', () => {
  it('keeps at most 150 lines, dropping the oldest', () => {
    let lines: string[] = [];
    for (let i = 0; i < 149; i++) lines = appendConsole(lines, `l${i}`);
    lines = appendConsole(lines, 'l149', 'note');
    expect(lines).toHaveLength(150);
    expect(lines[0]).toBe('l1');
    expect(lines.at(-1)).toBe('note');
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

describe('toast timing', () => {
  it.each([
    ['error', 5500],
    ['info', 3600],
    ['success', 3600],
  ] as const)('%s lasts %i ms', (variant, ms) => {
    expect(toastDuration(variant)).toBe(ms);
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
