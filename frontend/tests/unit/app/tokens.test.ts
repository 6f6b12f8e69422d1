import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const src = fileURLToPath(new URL('../../../src/', import.meta.url));
const files = readdirSync(src, { recursive: true, encoding: 'utf8' }).filter((f) => /\.(css|tsx?)$/.test(f));
const read = (f: string) => readFileSync(path.join(src, f), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
const TOKENS = path.join('app', 'tokens.css');
const COLOUR = /#[0-9a-fA-F]{3,8}\b|\brgba?\(|\bhsla?\(|:\s*(?:white|black)\b/g;

describe('design tokens', () => {
  it('keeps every colour literal in the token sheet', () => {
    const found = files
      .filter((f) => f !== TOKENS)
      .flatMap((f) => (read(f).match(COLOUR) ?? []).map((m) => `${f}: ${m}`));
    expect(found).toEqual([]);
  });

  it('declares every custom property the rules and components use', () => {
    const declared = new Set(read(TOKENS).match(/--bm-[a-z0-9-]+(?=\s*:)/g));
    const used = new Set(files.flatMap((f) => read(f).match(/var\((--bm-[a-z0-9-]+)/g)?.map((v) => v.slice(4)) ?? []));
    expect([...used].filter((v) => !declared.has(v))).toEqual([]);
  });

  // Each family the engine looks up and misses costs a font configuration
  // query for every size and weight at the first layout; these names never
  // resolve here.
  it('names only families the engine can find, the kit\'s type scale included', () => {
    const keywords = /-apple-system|BlinkMacSystemFont|system-ui/;
    const own = files.filter((f) => f.endsWith('.css')).flatMap((f) =>
      [...read(f).matchAll(/font(?:-family)?\s*:([^;}]*)/g)].filter((m) => keywords.test(m[1])).map((m) => `${f}: ${m[1]}`),
    );
    expect(own).toEqual([]);
    const kitSheet = fileURLToPath(new URL('../../../node_modules/@vkontakte/vkui/dist/cssm/styles/themes.css', import.meta.url));
    const kitFamilies = [...readFileSync(kitSheet, 'utf8').matchAll(/(--vkui--font[a-z0-9_-]*)\s*:([^;}]*)/g)]
      .filter((m) => keywords.test(m[2]))
      .map((m) => m[1]);
    const overridden = new Set(read(TOKENS).match(/--vkui--font[a-z0-9_-]*(?=\s*:\s*var\(--bm-sans\))/g));
    expect(kitFamilies.length).toBeGreaterThan(0);
    expect([...new Set(kitFamilies)].filter((t) => !overridden.has(t))).toEqual([]);
  });

  it('loads every sheet of the tree through the one style index', () => {
    const index = read(path.join('app', 'styles.css'));
    const listed = [...index.matchAll(/@import '([^']+)'/g)].map((m) => path.normalize(path.join('app', m[1])));
    expect(listed.sort()).toEqual(files.filter((f) => f.endsWith('.css') && f !== path.join('app', 'styles.css')).sort());
  });
});
