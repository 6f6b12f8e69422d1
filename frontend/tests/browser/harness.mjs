// Opens the built page in headless chromium (Debian's, never a downloaded one)
// with a fresh profile and the mocked bridge installed before the page's scripts.
import { chromium } from 'playwright-core';
import { readFileSync, existsSync, mkdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { startServer } from './serve.mjs';

const mockSource = readFileSync(fileURLToPath(new URL('./mock-bridge.js', import.meta.url)), 'utf8').trim().replace(/;$/, '');
export const shotsDir = fileURLToPath(new URL('../../test-results/', import.meta.url));

function chromiumPath() {
  if (process.env.BM_CHROMIUM) return process.env.BM_CHROMIUM;
  if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      /* try the next name */
    }
  }
  throw new Error('chromium not found: install the Debian package "chromium"');
}

/** Saves a picture of the page as test-results/<name>.png. */
export function screenshotter(page) {
  return async (name) => {
    mkdirSync(shotsDir, { recursive: true });
    await page.screenshot({ path: `${shotsDir}${name}.png` });
  };
}

/** Sent on every status and game change; most suites look only at the other calls. */
export const SYNC_COMMANDS = new Set(['update_tray_status', 'sync_discord_presence']);
export const withoutSync = (calls) => calls.filter((c) => !SYNC_COMMANDS.has(c.cmd));

let browserPromise;
export function browser() {
  browserPromise ??= chromium.launch({ executablePath: chromiumPath(), headless: true });
  return browserPromise;
}

export async function closeBrowser() {
  if (browserPromise) await (await browserPromise).close();
  browserPromise = undefined;
}

/** A fresh browser context and page; errors of the page are collected. */
export async function newPage({ colorScheme = 'light', width = 440, height = 740 } = {}) {
  const context = await (await browser()).newContext({ viewport: { width, height }, colorScheme });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    // The browser asks for a site icon the page never names.
    if (m.type() === 'error' && !m.location().url.endsWith('/favicon.ico')) errors.push(m.text());
  });
  return { context, page, errors };
}

/**
 * Opens the page. `replies` is the mock's reply table; `colorScheme` the
 * system scheme the browser reports; `beforeLoad(page)` runs just before the
 * page loads (to install a clock, say). Returns { page, server, close }.
 */
export async function openPage({ replies = {}, colorScheme = 'light', clipboardFails = false, width = 440, height = 740, initScript, beforeLoad } = {}) {
  const server = await startServer();
  const { context, page, errors } = await newPage({ colorScheme, width, height });
  await page.addInitScript(`(${mockSource})(${JSON.stringify({ replies, clipboardFails })})`);
  if (initScript) await page.addInitScript(initScript);
  if (beforeLoad) await beforeLoad(page);
  await page.goto(server.url);
  return {
    page,
    server,
    errors,
    calls: () => page.evaluate(() => window.__mock.calls.map((c) => ({ cmd: c.cmd, args: c.args, t: c.t }))),
    violations: () => page.evaluate(() => window.__mock.violations),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__mock.emit(e, p), [event, payload]),
    respondHeld: (cmd, ok, data) => page.evaluate(([c, o, d]) => window.__mock.respondHeld(c, o, d), [cmd, ok, data]),
    setReply: (cmd, reply) => page.evaluate(([c, r]) => window.__mock.setReply(c, r), [cmd, reply]),
    screenshot: screenshotter(page),
    close: async () => {
      await context.close();
      await server.close();
    },
  };
}
