import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { crossFeatureReads } from '../support/fieldReads';

const src = fileURLToPath(new URL('../../../src/', import.meta.url));
const files = readdirSync(src, { recursive: true, encoding: 'utf8' })
  .map((f) => f.split(path.sep).join('/'))
  .filter((f) => /\.(tsx?|css)$/.test(f));

/** Where a file may reach: its own feature, the core and the shared pieces. */
function allowed(from: string, to: string): boolean {
  if (from.startsWith('app/') || from === 'main.tsx') return true;
  if (from.startsWith('core/')) return to.startsWith('core/');
  const common = to.startsWith('core/') || to.startsWith('shared/') || to.startsWith('assets/');
  if (from.startsWith('shared/')) return common;
  const feature = from.split('/').slice(0, 2).join('/');
  return common || to.startsWith(`${feature}/`);
}

function imports(file: string): string[] {
  const text = readFileSync(path.join(src, file), 'utf8');
  return [...text.matchAll(/(?:from|import)\s+'(\.[^']+)'/g)].map((m) => {
    const target = path.posix.normalize(path.posix.join(path.posix.dirname(file), m[1]));
    return files.find((f) => f === target || f.replace(/\.(tsx?|css)$/, '') === target) ?? target;
  });
}

describe('front-end layers', () => {
  it('keeps features apart and the core below everything', () => {
    const wrong = files.flatMap((f) => imports(f).filter((to) => !allowed(f, to)).map((to) => `${f} -> ${to}`));
    expect(wrong).toEqual([]);
  });

  it("puts each feature's actions in the controller under the feature's own name", () => {
    const wrong = files
      .filter((f) => /^features\/[^/]+\/actions\.ts$/.test(f))
      .flatMap((f) => {
        const feature = f.split('/')[1];
        const names = [...readFileSync(path.join(src, f), 'utf8').matchAll(/interface Controller \{\s*(\w+):/g)].map((m) => m[1]);
        return names.length === 1 && names[0] === feature ? [] : [`${f}: ${names.join(', ') || 'none'}`];
      });
    expect(wrong).toEqual([]);
  });

  it("lets a feature name only its own fields of the state and the core's", { timeout: 60_000 }, () => {
    expect(crossFeatureReads(src)).toEqual([]);
  });

  it('finds every way of naming another feature’s field', { timeout: 60_000 }, () => {
    const fixture = fileURLToPath(new URL('./fixtures/cross-read/', import.meta.url));
    expect(crossFeatureReads(fixture)).toEqual([
      'features/beta/reads.ts:4 names alpha.alphaCount',
      'features/beta/reads.ts:6 names alpha.alphaBusy',
      'features/beta/reads.ts:9 names alpha.alphaBusy',
      'features/beta/reads.ts:10 names alpha.alphaCount',
      'features/beta/reads.ts:12 names alpha.alphaBusy',
    ]);
  });
});
