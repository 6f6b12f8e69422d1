// Opens the built page in headless chromium against the real core: the bridge
// hands every call to a headless host process (build/brindlemoor-headless or a
// copy of it) and delivers its replies and events to the page. Host actions the
// core asks for (exit, notify, open_uri, ...) are recorded.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { browser, screenshotter } from './harness.mjs';
import { startServer } from './serve.mjs';

export const headlessBinary = fileURLToPath(new URL('../../../build/brindlemoor-headless', import.meta.url));
export const coreBuilt = () => existsSync(headlessBinary);

/**
 * Starts `binary` (the headless host) with HOME and the XDG folders in `home`
 * and `--endpoints endpointsFile`, and opens the page on it.
 */
export async function openPageOnCore({ home, endpointsFile, binary = headlessBinary, width = 440, height = 740 }) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: `${home}/.config`,
    XDG_DATA_HOME: `${home}/.local/share`,
    XDG_RUNTIME_DIR: `${home}/run`,
  };
  mkdirSync(`${home}/run`, { recursive: true, mode: 0o700 });
  const core = spawn(binary, ['--endpoints', endpointsFile], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  const waiters = [];
  let exited = null;
  const exitPromise = new Promise((resolve) => core.on('exit', (code) => resolve((exited = code))));

  const server = await startServer();
  const context = await (await browser()).newContext({ viewport: { width, height } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.exposeBinding('__bmCoreSend', (_source, text) => {
    if (core.stdin.writable) core.stdin.write(`${text}\n`);
  });
  await page.addInitScript(() => {
    window.webkit = { messageHandlers: { bridge: { postMessage: (text) => window.__bmCoreSend(text) } } };
  });
  createInterface({ input: core.stdout }).on('line', (text) => {
    let line;
    try {
      line = JSON.parse(text);
    } catch {
      return;
    }
    lines.push(line);
    for (const w of [...waiters]) if (w.match(line)) w.resolve(line);
    let message = null;
    if ('id' in line && 'ok' in line) message = line.ok ? { kind: 'reply', id: line.id, ok: true, value: line.value } : { kind: 'reply', id: line.id, ok: false, error: line.error };
    else if ('event' in line) message = { kind: 'event', event: line.event, payload: line.payload };
    if (message) page.evaluate((m) => window.__bmReceive?.(m), JSON.stringify(message)).catch(() => {});
  });
  await page.goto(server.url);

  return {
    page,
    errors,
    lines,
    exited: () => exited,
    exit: exitPromise,
    /** The first output line of the core (past or coming) that matches. */
    waitForLine(match, timeoutMs = 20_000) {
      const seen = lines.find(match);
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const w = { match, resolve: (l) => (clearTimeout(timer), waiters.splice(waiters.indexOf(w), 1), resolve(l)) };
        const timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(w), 1);
          reject(new Error('no such line from the core'));
        }, timeoutMs);
        waiters.push(w);
      });
    },
    screenshot: screenshotter(page),
    close: async () => {
      await context.close();
      await server.close();
      if (exited === null) {
        core.stdin.end();
        const timer = setTimeout(() => core.kill('SIGKILL'), 10_000);
        await exitPromise;
        clearTimeout(timer);
      }
    },
  };
}
