import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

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
});
