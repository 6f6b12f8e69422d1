import { describe, expect, it } from 'vitest';
import type { OptionalModEntry } from '../../../../src/core/records';
import { modsSubtitle } from '../../../../src/features/mods/logic';

const mod = (id: string, defaultEnabled: boolean): OptionalModEntry => ({
  id,
  name: id,
  version: '',
  category: '',
  description: '',
  defaultEnabled,
  conflictsWith: [],
  files: [],
});
const catalogue = [mod('optifine', true), mod('journeymap', true), mod('shaders-mod', false)];

describe('mods panel subtitle', () => {
  it.each([
    [[], null, 'Опциональные моды'],
    [catalogue, null, 'Включено 2 из 3'],
    [catalogue, ['shaders-mod'], 'Включено 1 из 3'],
    [catalogue, ['gone-mod'], 'Включено 0 из 3'],
    [catalogue, [], 'Включено 0 из 3'],
  ] as const)('catalogue of %#, enabled %j: %s', (list, enabled, text) => {
    expect(modsSubtitle(list, enabled as string[] | null)).toBe(text);
  });
});
