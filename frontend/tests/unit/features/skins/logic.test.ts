import { describe, expect, it } from 'vitest';
import {
  afterImport,
  afterReset,
  afterUpload,
  currentSkinModel,
  importNick,
  importToast,
  modelAfterSwitch,
  profileSubline,
  showsStatsLine,
  statCells,
  tierOf,
} from '../../../../src/features/skins/logic';

describe('import nickname', () => {
  it.each([
    ['ab', null],
    ['  abc  ', 'abc'],
    ['Notch', 'Notch'],
    ['under_score_1', 'under_score_1'],
    ['sixteen_chars_ok', 'sixteen_chars_ok'],
    ['seventeen_chars_x', null],
    ['with space', null],
    ['кириллица', null],
    ['   ', null],
    ['a-b-c', null],
  ])('%j gives %j', (input, nick) => {
    expect(importNick(input)).toBe(nick);
  });
});

describe('profile lines', () => {
  it.each([
    [{ skinModel: 'slim' }, 'slim'],
    [{ skinModel: 'Slim' }, 'default'],
    [{ skinModel: null }, 'default'],
    [{}, 'default'],
  ])('model of %j is %s', (session, model) => {
    expect(currentSkinModel(session)).toBe(model);
  });

  it.each([
    [{ userId: 42, emailMasked: 's***@mail.ru' }, 'ID 42 · s***@mail.ru'],
    [{ userId: 42, emailMasked: '' }, 'ID 42'],
    [{ userId: 7 }, 'ID 7'],
  ])('subline of %j', (session, line) => {
    expect(profileSubline(session)).toBe(line);
  });

  it.each([
    [{ tier: 'premium' }, 'premium'],
    [{ tier: null }, 'player'],
    [{}, 'player'],
  ])('tier of %j', (session, tier) => {
    expect(tierOf(session)).toBe(tier);
  });

  it.each([
    [{ playtimeSeconds: 0, lastSeenAt: 1700000000000 }, true],
    [{ playtimeSeconds: 120 }, true],
    [{ playtimeSeconds: 0, lastSeenAt: 0 }, false],
    [{ lastSeenAt: '' }, false],
    [{ lastSeenAt: null }, false],
    [{}, false],
  ])('stats line for %j: %s', (session, shown) => {
    expect(showsStatsLine(session)).toBe(shown);
  });

  it('fills the grid, 0 for what is missing', () => {
    expect(statCells({ blocksMined: 1200, mobKills: 3, deaths: null })).toEqual([
      { value: '1200', label: 'блоков' },
      { value: '0 км', label: 'пути' },
      { value: '3', label: 'мобов' },
      { value: '0', label: 'смертей' },
    ]);
    expect(statCells({ distanceKm: 12.5 })?.[1].value).toBe('12.5 км');
    expect(statCells(null)).toBeNull();
    expect(statCells(undefined)).toBeNull();
  });
});

describe('answers into the session', () => {
  const session = { allowed: true, nickname: 'Steve', skinUrl: 'https://t/old.png', skinModel: 'slim' };
  it.each([
    // answer, skinUrl, skinModel
    [{ skinUrl: 'https://t/new.png', skinModel: 'default', importedFrom: 'Notch' }, 'https://t/new.png', 'default'],
    [{ skinUrl: 'https://t/new.png', skinModel: null }, 'https://t/new.png', 'slim'],
    [{ skinUrl: 'https://t/new.png' }, 'https://t/new.png', 'slim'],
    [{}, null, 'slim'], // no address: the fallbacks show
  ])('import %j', (answer, skinUrl, skinModel) => {
    expect(afterImport(session, answer)).toEqual({ ...session, skinUrl, skinModel });
  });

  it.each([
    [{ skinUrl: 'https://t/up.png', skinModel: 'slim' }, 'default', 'https://t/up.png', 'slim'],
    [{ skinUrl: 'https://t/up.png' }, 'default', 'https://t/up.png', 'default'], // the model sent
    [{}, 'slim', null, 'slim'],
  ] as const)('upload %j sent as %s', (answer, sent, skinUrl, skinModel) => {
    expect(afterUpload(session, answer, sent)).toEqual({ ...session, skinUrl, skinModel });
  });

  it('reset and model switch', () => {
    expect(afterReset(session)).toEqual({ ...session, skinUrl: null, skinModel: 'default' });
    expect(modelAfterSwitch('slim', { skinModel: 'default' })).toBe('default');
    expect(modelAfterSwitch('slim', { skinModel: '' })).toBe('slim');
    expect(modelAfterSwitch('slim', {})).toBe('slim');
  });

  it.each([
    [{ importedFrom: 'Notch' }, 'abc', 'Скин игрока Notch загружен'],
    [{ importedFrom: '' }, 'abc', 'Скин игрока abc загружен'],
    [{}, 'abc', 'Скин игрока abc загружен'],
  ])('import toast for %j', (answer, nick, toast) => {
    expect(importToast(answer, nick)).toBe(toast);
  });
});
