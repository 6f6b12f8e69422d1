import { describe, expect, it } from 'vitest';
import type { OptionalModEntry } from '../../../../src/core/records';
import {
  conflictNames,
  enabledModIds,
  modGroups,
  modNames,
  modsPill,
  modsSubtitle,
  modsSummary,
  toggleMod,
} from '../../../../src/features/mods/logic';
import { settle, setup, stored, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

const mod = (id: string, defaultEnabled: boolean, more: Partial<OptionalModEntry> = {}): OptionalModEntry => ({
  id,
  name: id,
  version: '',
  category: '',
  description: '',
  defaultEnabled,
  conflictsWith: [],
  files: [],
  ...more,
});
const catalogue = [mod('optifine', true), mod('journeymap', true), mod('shaders-mod', false)];

describe('enabled mods', () => {
  it.each([
    ['a null setting takes the defaults in catalogue order', catalogue, null, ['optifine', 'journeymap']],
    ['an empty catalogue with a null setting has none', [], null, []],
    ['a stored list keeps its order and the ids the catalogue lacks', catalogue, ['gone', 'shaders-mod'], ['gone', 'shaders-mod']],
    ['an empty stored list is no default', catalogue, [], []],
    ['an id stored twice counts once', catalogue, ['optifine', 'optifine'], ['optifine']],
  ] as const)('%s', (_, list, enabled, ids) => {
    expect(enabledModIds(list, enabled as string[] | null)).toEqual(ids);
  });

  it.each([
    [[], null, 'Опциональные моды', null],
    [catalogue, null, 'Включено 2 из 3', '2/3'],
    [catalogue, ['shaders-mod'], 'Включено 1 из 3', '1/3'],
    [catalogue, ['optifine', 'journeymap', 'shaders-mod', 'gone-mod'], 'Включено 4 из 3', '4/3'],
    [catalogue, [], 'Включено 0 из 3', '0/3'],
  ] as const)('catalogue of %#, enabled %j: subtitle %s, pill %s', (list, enabled, text, pill) => {
    expect(modsSubtitle(list, enabled as string[] | null)).toBe(text);
    expect(modsPill(list, enabled as string[] | null)).toBe(pill);
  });

  const five = ['a', 'b', 'c', 'd', 'e'].map((id) => mod(id, true, { name: id.toUpperCase() }));
  it.each([
    ['empty catalogue', [], null, 'Настройка клиентских модов'],
    ['none on', catalogue, [], 'Все опциональные моды отключены'],
    ['only a stale id', catalogue, ['gone'], 'Все опциональные моды отключены'],
    ['one', catalogue, ['shaders-mod', 'gone'], 'shaders-mod'],
    ['three in catalogue order', catalogue, ['shaders-mod', 'optifine', 'journeymap'], 'optifine, journeymap, shaders-mod'],
    ['five', five, null, 'A, B, C и ещё 2'],
  ] as const)('summary: %s', (_, list, enabled, text) => {
    expect(modsSummary(list, enabled as string[] | null)).toBe(text);
  });
});

describe('groups and names', () => {
  it('groups by category in the order of the first mod, no category as "Дополнительные"', () => {
    const list = [
      mod('a', false, { category: 'Карты' }),
      mod('b', false),
      mod('c', false, { category: 'Графика' }),
      mod('d', false, { category: 'Карты' }),
    ];
    expect(modGroups(list).map((g) => [g.category, g.mods.map((m) => m.id)])).toEqual([
      ['Карты', ['a', 'd']],
      ['Дополнительные', ['b']],
      ['Графика', ['c']],
    ]);
    expect(modGroups([mod('x', false), mod('y', false)]).map((g) => g.category)).toEqual(['Дополнительные']);
  });

  it('names conflicts by the catalogue, the id itself when unknown, empty names dropped', () => {
    const list = [mod('optifine', true, { name: 'OptiFine' }), mod('blank', false, { name: '' }), mod('optifine', false, { name: 'OptiFine HD' })];
    const names = modNames(list);
    expect(conflictNames(mod('shaders', false, { conflictsWith: ['optifine', 'blank', 'fastcraft'] }), names)).toEqual(['OptiFine HD', 'fastcraft']);
  });
});

describe('toggling a mod', () => {
  const a = mod('a', false, { name: 'Alpha', conflictsWith: ['b', 'c', 'z'] });
  const b = mod('b', true, { name: 'Beta' });
  const c = mod('c', true, { name: 'Gamma' });
  const d = mod('d', false, { name: 'Delta', conflictsWith: ['e'] });
  const e = mod('e', true, { name: 'Epsilon' });
  const list = [a, b, c, d, e];
  it.each([
    ['on: its conflicts go, in its conflictsWith order', null, a, true, ['e', 'a'], ['Beta', 'Gamma']],
    ['on: only disabled conflicts, nothing goes', ['e'], a, true, ['e', 'a'], []],
    ['on: an enabled mod naming it goes too', null, e, true, ['b', 'c', 'e'], []],
    ['on: a member keeps its place', ['a', 'x', 'd'], a, true, ['a', 'x', 'd'], []],
    ['off: a default of a null setting leaves the other defaults', null, c, false, ['b', 'e'], []],
    ['off: a stale id stays', ['gone', 'b'], b, false, ['gone'], []],
  ] as const)('%s', (_, enabled, target, on, ids, removed) => {
    const result = toggleMod(list, enabled as string[] | null, target, on);
    expect(result.enabled).toEqual(ids);
    expect(result.removed).toEqual(removed);
  });

  it('names the mods that named it when they are switched off', () => {
    // "d" names "e": switching "e" on while "d" is on switches "d" off.
    expect(toggleMod(list, ['d', 'b'], e, true)).toEqual({ enabled: ['b', 'e'], removed: ['Delta'] });
  });
});

describe('mods operations', () => {
  const withConflicts = [mod('a', false, { name: 'Alpha', conflictsWith: ['b', 'c'] }), mod('b', true, { name: 'Beta' }), mod('c', true, { name: 'Gamma' })];

  it('loads the catalogue; a failure or an odd answer keeps the last one', async () => {
    let reply: unknown = withConflicts;
    const { ctl, state } = setup({
      get_optional_mods: () => {
        if (reply instanceof Error) throw 'Ошибка сети';
        return reply;
      },
    });
    await ctl.start();
    await settle();
    expect(state().modCatalogue).toEqual(withConflicts);
    for (reply of [new Error(), { mods: [] }, null]) {
      await ctl.mods.loadOptionalMods();
      expect(state().modCatalogue).toEqual(withConflicts);
      expect(state().modCatalogueLoading).toBe(false);
    }
    expect(state().toast).toBeNull();
  });

  it('switching on saves the new list and names what it switched off', async () => {
    const { ctl, core, state } = setup({ get_optional_mods: withConflicts });
    await ctl.start();
    await settle();
    ctl.mods.toggleOptionalMod(withConflicts[0], true);
    expect(state().toast).toMatchObject({ message: 'Включён Alpha. Отключён несовместимый мод: Beta, Gamma.', variant: 'info' });
    expect(core.argsOf('save_settings').at(-1)).toEqual({ settings: { ...stored, enabledOptionalMods: ['a'] } });
  });

  it('"По умолчанию" stores null after its toast', async () => {
    const { ctl, core, state } = setup({ get_optional_mods: withConflicts, get_launcher_state: { settings: { ...stored, enabledOptionalMods: ['a'] }, hasTokens: true } });
    await ctl.start();
    ctl.mods.resetOptionalMods();
    expect(state().toast).toMatchObject({ message: 'Восстановлен рекомендуемый набор опциональных модов.', variant: 'success' });
    expect(core.argsOf('save_settings').at(-1)).toEqual({ settings: { ...stored, enabledOptionalMods: null } });
    expect(state().settings.enabledOptionalMods).toBeNull();
  });

  it('a failed save shows its error and keeps the shown choice', async () => {
    const { ctl, state } = setup({
      get_optional_mods: withConflicts,
      save_settings: () => {
        throw 'Failed to save state: disk full';
      },
    });
    await ctl.start();
    await settle();
    ctl.mods.toggleOptionalMod(withConflicts[1], false);
    await settle();
    expect(state().toast).toMatchObject({ message: 'Failed to save state: disk full', variant: 'error' });
    expect(state().settings.enabledOptionalMods).toEqual(['c']);
  });
});
