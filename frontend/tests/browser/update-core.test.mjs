// The update offer against the real core: the headless host installed per user
// by scripts/install.sh, a loopback feed, a refused package and then a signed one.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { closeBrowser } from './harness.mjs';
import { coreBuilt, headlessBinary, openPageOnCore } from './real-core.mjs';
import { releaseSigner, startReleaseServer } from './release-feed.mjs';

after(closeBrowser);

const installScript = fileURLToPath(new URL('../../../scripts/install.sh', import.meta.url));

test('a per-user install offers the newer release, refuses a tampered package and installs the signed one', { skip: !coreBuilt() && 'build the core first (bash scripts/build.sh)' }, async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'bm-update-'));
  const feed = await startReleaseServer();
  const signer = releaseSigner();
  let s;
  try {
    execFileSync('bash', [installScript, '--binary', headlessBinary], { env: { ...process.env, HOME: home, XDG_DATA_HOME: '' }, stdio: 'ignore' });
    const installed = path.join(home, '.local/bin/brindlemoor-launcher');
    const oldBytes = readFileSync(installed);
    const endpointsFile = path.join(home, 'endpoints.json');
    // Every address of the core points at the loopback: nothing leaves the machine.
    const dead = '127.0.0.1:9';
    writeFileSync(
      endpointsFile,
      JSON.stringify({
        webHost: dead,
        authConsoleBase: `http://${dead}`,
        tokenBase: `http://${dead}`,
        releaseFeedUrl: feed.url('/app/minecraft/latest.json'),
        releasePubkey: signer.pubkeyBase64,
      }),
    );
    // The new build proves it runs here by naming its version before it is swapped in.
    const pkg = Buffer.from(
      `#!/bin/sh\n[ "$1" = --version ] && { echo 1.0.17; exit 0; }\nprintf '{"started":"%s"}\\n' "$0"\n# ${'padding '.repeat(4000)}\n`,
    );
    const tampered = Buffer.from(pkg);
    tampered[tampered.length - 5] ^= 1;
    feed.routes['/app/minecraft/latest.json'] = {
      body: JSON.stringify({
        version: '1.0.17',
        notes: 'Новая карта мира',
        pub_date: '2025-06-01T09:05:03Z',
        platforms: { 'linux-x86_64': { url: feed.url('/pkg'), signature: signer.signatureBase64(pkg, 'brindlemoor-launcher 1.0.17') } },
      }),
    };
    feed.routes['/pkg'] = { body: tampered };

    s = await openPageOnCore({ home, endpointsFile, binary: installed });
    await s.page.waitForSelector('.bm-update-card .bm-section-title >> text=Доступно обновление 1.0.17');
    await s.page.waitForSelector('.bm-update-notes >> text=Новая карта мира');
    await s.page.waitForSelector('.bm-toast--info >> text=Доступно обновление v1.0.17');
    await s.screenshot('update-core-offer');

    await s.page.click('.bm-update-card__btn');
    const refused = 'Не удалось установить обновление: the package signature does not match its contents';
    await s.page.waitForSelector(`.bm-toast--error >> text=${refused}`);
    await s.page.waitForSelector('.bm-update-card .bm-progress-bar', { state: 'detached' });
    assert.ok(s.lines.some((l) => l.event === 'update-progress' && l.payload.total === tampered.length), 'progress came from the core');
    assert.deepEqual(readFileSync(installed), oldBytes, 'the old executable is untouched');
    assert.deepEqual(readdirSync(path.dirname(installed)), ['brindlemoor-launcher']);

    feed.routes['/pkg'] = { body: pkg };
    await s.page.click('.bm-update-card__btn');
    const exit = await s.waitForLine((l) => l.host === 'exit');
    assert.equal(exit.code, 0);
    const started = await s.waitForLine((l) => 'started' in l);
    assert.equal(started.started, installed, 'the new build starts from the installed path');
    assert.equal(await s.exit, 0);
    assert.deepEqual(readFileSync(installed), pkg);
    assert.equal(statSync(installed).mode & 0o7777, 0o755);
    const last = s.lines.filter((l) => l.event === 'update-progress').at(-1);
    assert.deepEqual(last.payload, { downloaded: pkg.length, total: pkg.length, percent: 100 });
    // The page's call never settles: the card keeps its busy button while the process ends.
    await s.page.waitForSelector('.bm-update-card .bm-progress-label__percent >> text=100%');
    assert.deepEqual(s.errors, []);
  } finally {
    await s?.close();
    await feed.close();
    rmSync(home, { recursive: true, force: true });
  }
});
