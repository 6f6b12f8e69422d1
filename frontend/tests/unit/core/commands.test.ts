import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { COMMAND_NAMES } from '../../../src/core/commands';

// The core's own table of commands, wherever its layer keeps it.
function coreCommandNames(): string[] {
  const root = fileURLToPath(new URL('../../../../src/', import.meta.url));
  const file = readdirSync(root, { recursive: true, encoding: 'utf8' }).find((f) => path.basename(f) === 'command_table.cpp');
  if (!file) throw new Error('command_table.cpp not found');
  const text = readFileSync(path.join(root, file), 'utf8');
  return [...text.matchAll(/\{"([a-z_]+)",\s*(?:Sync|Async)\b/g)].map((m) => m[1]);
}

describe('command map', () => {
  it('names exactly the commands of the core, in its order', () => {
    const core = coreCommandNames();
    expect(core).toHaveLength(39);
    expect([...COMMAND_NAMES]).toEqual(core);
  });
});
