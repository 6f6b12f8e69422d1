import { describe, expect, it } from 'vitest';
import { formatClockTime, formatPlaytime, formatRelativeTime } from '../../../src/shared/format';
import { drawSkinFace } from '../../../src/shared/skinFace';
import { showsTierTag, tierText } from '../../../src/shared/tiers';

describe('formatPlaytime', () => {
  it.each([
    [undefined, 'Новый игрок'],
    [null, 'Новый игрок'],
    [0, 'Новый игрок'],
    [-5, 'Новый игрок'],
    ['abc', 'Новый игрок'],
    [0.5, 'Новый игрок'],
    [1, '< 1 мин'],
    [59, '< 1 мин'],
    [59.9, '< 1 мин'],
    [60, '1 мин'],
    [3599, '59 мин'],
    [3600, '1 ч'],
    [3660, '1 ч 1 мин'],
    ['7260', '2 ч 1 мин'],
    [360000, '100 ч'],
  ])('%s seconds read %s', (value, text) => {
    expect(formatPlaytime(value)).toBe(text);
  });
});

describe('formatRelativeTime', () => {
  // A fixed local noon, so "yesterday" and "today" never straddle midnight.
  const now = new Date(2026, 4, 14, 12, 0, 0);
  const at = (h: number, m: number, dayOffset = 0) => new Date(2026, 4, 14 + dayOffset, h, m).getTime();

  it.each([
    ['nothing for a missing value', undefined, null],
    ['nothing for 0', 0, null],
    ['nothing for a negative time', -1000, null],
    ['nothing for a text that is no date', 'soon', null],
    ['"just now" a minute ago', now.getTime() - 60_000, 'только что'],
    ['"just now" at this very moment', now.getTime(), 'только что'],
    ['the clock two minutes ago', now.getTime() - 120_000, 'сегодня в 11:58'],
    ['the clock three minutes ago', at(11, 57), 'сегодня в 11:57'],
    ['the clock later today (the future)', at(18, 5), 'сегодня в 18:05'],
    ['"yesterday"', at(9, 7, -1), 'вчера в 09:07'],
    ['a date text like a time value', new Date(at(8, 30)).toISOString(), 'сегодня в 08:30'],
  ])('%s', (_name, value, text) => {
    expect(formatRelativeTime(value, now)).toBe(text);
  });

  it('writes older days with the day and the short month name', () => {
    const text = formatRelativeTime(at(23, 45, -10), now) ?? '';
    expect(text.endsWith(' в 23:45')).toBe(true);
    expect(text).toContain('4');
    expect(text).toMatch(/мая|май/);
  });
});

describe('formatClockTime', () => {
  it.each([
    [new Date(2026, 0, 1, 7, 5).getTime(), '07:05'],
    [new Date(2026, 0, 1, 23, 59).getTime(), '23:59'],
    [Number.NaN, ''],
    [undefined, ''],
    [null, ''],
  ])('%s reads "%s"', (value, text) => {
    expect(formatClockTime(value)).toBe(text);
  });
});

describe('tier tags', () => {
  it.each([
    ['player', false, 'Игрок'],
    ['premium', true, 'Premium'],
    ['admin', true, 'Admin'],
    ['moderator', true, 'moderator'],
    ['constructor', true, 'constructor'],
  ])('%s: tag %s reading %s', (tier, tagged, text) => {
    expect(showsTierTag(tier)).toBe(tagged);
    expect(tierText(tier)).toBe(text);
  });

  it('has no tag without a tier', () => {
    expect(showsTierTag(undefined)).toBe(false);
    expect(showsTierTag('')).toBe(false);
  });
});

describe('skin face', () => {
  const record = () => {
    const draws: number[][] = [];
    const ctx = {
      imageSmoothingEnabled: true,
      clearRect: () => draws.push([-1]),
      drawImage: (_img: unknown, ...coords: number[]) => draws.push(coords),
    };
    return { ctx, draws };
  };

  it.each([
    ['a 64 × 32 skin draws the face and the hat layer', 64, 32, 2],
    ['a 64 × 64 skin draws both', 64, 64, 2],
    ['a narrower texture draws the face only', 32, 32, 1],
    ['a low texture draws the face only', 64, 16, 1],
  ])('%s', (_name, w, h, layers) => {
    const { ctx, draws } = record();
    drawSkinFace(ctx, {} as CanvasImageSource, w, h);
    expect(ctx.imageSmoothingEnabled).toBe(false);
    expect(draws[0]).toEqual([-1]);
    expect(draws.slice(1)).toEqual([[8, 8, 8, 8, 0, 0, 32, 32], [40, 8, 8, 8, 0, 0, 32, 32]].slice(0, layers));
  });
});
