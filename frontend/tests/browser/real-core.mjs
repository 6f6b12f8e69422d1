// Opens the built page in headless chromium against the real core: the bridge
// hands every call to a headless host process (build/brindlemoor-headless or a
// copy of it) and delivers its replies and events to the page. Host actions the
// core asks for (exit, notify, open_uri, ...) are recorded. `openRealWindow`
// starts the desktop binary itself under a virtual X server instead.
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { newPage, screenshotter } from './harness.mjs';
import { startServer } from './serve.mjs';

export const headlessBinary = fileURLToPath(new URL('../../../build/brindlemoor-headless', import.meta.url));
export const coreBuilt = () => existsSync(headlessBinary);
export const desktopBinary = fileURLToPath(new URL('../../../build/brindlemoor-launcher', import.meta.url));
export const desktopBuilt = () => existsSync(desktopBinary) && ['Xvfb', 'dbus-run-session', 'xdotool', 'import'].every((t) => existsSync(`/usr/bin/${t}`));

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Xvfb on a free display of its own ("-displayfd"); resolves with the display's name. */
function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '+extension', 'XTEST', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const exited = new Promise((resolve) => xvfb.on('exit', resolve));
  const close = async () => {
    if (xvfb.exitCode === null && xvfb.signalCode === null) xvfb.kill('SIGTERM');
    await exited;
  };
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => void close().then(() => reject(new Error('Xvfb did not start'))), 30_000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (!text.includes('\n')) return;
      clearTimeout(timer);
      resolve({ display: `:${text.trim()}`, close });
    });
    exited.then(() => (clearTimeout(timer), reject(new Error('Xvfb ended at start'))));
  });
}

/**
 * The real desktop window (brindlemoor-launcher under its own Xvfb and D-Bus
 * session, HOME and the XDG folders from `env`, `args` on its command line),
 * its page driven through the binary's test-only page driver: `waitUntil` polls
 * a page condition, `boxOf` is an element's box on the screen, `click` and
 * `screenshot` go through the X server as a player's would.
 */
export async function openRealWindow({ env, args = [] }) {
  const x = await startXvfb();
  const app = spawn('dbus-run-session', ['--', desktopBinary, ...args], {
    env: { ...env, DISPLAY: x.display, GDK_BACKEND: 'x11', BM_DESKTOP_DRIVE: '1' },
    stdio: ['pipe', 'pipe', 'pipe'],
    detached: true,
  });
  app.stdin.on('error', () => {});
  let stderr = '';
  app.stderr.on('data', (chunk) => void (stderr = (stderr + chunk).slice(-4000)));
  const exit = new Promise((resolve) => app.on('exit', (code) => resolve(code)));
  const answers = new Map();
  createInterface({ input: app.stdout }).on('line', (text) => {
    let line;
    try {
      line = JSON.parse(text);
    } catch {
      return;
    }
    answers.get(line?.driver)?.(line);
  });
  let nextId = 1;
  const ask = (message, timeoutMs) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      const timer = setTimeout(() => (answers.delete(id), reject(new Error(`no answer from the window to ${JSON.stringify(message)}`))), timeoutMs);
      answers.set(id, (line) => {
        clearTimeout(timer);
        answers.delete(id);
        if (line.ok) resolve(line.value);
        else reject(new Error(`${line.error} in ${JSON.stringify(message)}`));
      });
      app.stdin.write(`${JSON.stringify({ id, ...message })}\n`);
    });
  const xEnv = { ...process.env, DISPLAY: x.display };

  const win = {
    /** Runs an async function body in the page; its value. */
    eval: (js, timeoutMs = 20_000) => ask({ js }, timeoutMs),
    /** Polls `condition` (an expression) until it is truthy; a busy machine only makes it slower. */
    async waitUntil(condition, timeoutMs = 60_000) {
      const deadline = Date.now() + timeoutMs;
      let last = '';
      while (Date.now() < deadline) {
        try {
          if (await win.eval(`return !!(${condition});`, 10_000)) return;
        } catch (error) {
          last = ` (${error.message})`;
        }
        await sleep(100);
      }
      throw new Error(`timed out waiting for: ${condition}${last}\n${stderr}`);
    },
    /**
     * The screen box [x, y, width, height] of the first element of `selector` once a
     * click there would reach it: unmoved over a few frames and at least 300 ms (an
     * entrance waits for its delay, a busy page draws seldom), and hit at its middle.
     */
    async boxOf(selector, timeoutMs = 60_000) {
      const js =
        `const e = document.querySelector(${JSON.stringify(selector)}); if (!e) return null;` +
        ' const rect = () => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); };' +
        ' const frame = () => new Promise((done) => requestAnimationFrame(() => done()));' +
        ' const before = rect(); const start = performance.now(); await frame(); await frame();' +
        ' while (performance.now() - start < 300) await frame();' +
        ' const [x, y, w, h] = rect(); if ([x, y, w, h].join() !== before.join() || w === 0 || h === 0) return null;' +
        ' const hit = document.elementFromPoint(x + Math.floor(w / 2), y + Math.floor(h / 2));' +
        ' return hit && e.contains(hit) ? [x, y, w, h] : null;';
      const deadline = Date.now() + timeoutMs;
      let last = '';
      while (Date.now() < deadline) {
        try {
          const box = await win.eval(js, 10_000);
          if (box) {
            const [ox, oy] = await ask({ origin: true }, 20_000);
            return [box[0] + ox, box[1] + oy, box[2], box[3]];
          }
        } catch (error) {
          last = ` (${error.message})`;
        }
        await sleep(100);
      }
      throw new Error(`${selector} never stood still where a click reaches it${last}`);
    },
    /** Clicks the middle of `box`, then moves the pointer to (`awayX`, `awayY`) so that nothing stays hovered. */
    async click([bx, by, bw, bh], [awayX, awayY] = [0, 0]) {
      const args = ['mousemove', String(bx + Math.floor(bw / 2)), String(by + Math.floor(bh / 2)), 'click', '1', 'mousemove', String(awayX), String(awayY)];
      await run('xdotool', args, { env: xEnv });
    },
    /** Saves the screen (or `crop`, "WxH+X+Y" of it) as a PNG. */
    async screenshot(file, crop) {
      await run('import', ['-window', 'root', ...(crop ? ['-crop', crop] : []), file], { env: xEnv });
    },
    /** Ends the window (its input closed), whatever it started, and the X server. */
    async close() {
      app.stdin.end();
      const group = (signal) => {
        try {
          process.kill(-app.pid, signal);
          return true;
        } catch {
          return false; // none of it is left
        }
      };
      const timer = setTimeout(() => group('SIGKILL'), 15_000);
      await exit;
      clearTimeout(timer);
      // Its web and bus processes may still be writing into the home a test removes next.
      group('SIGTERM');
      for (const deadline = Date.now() + 10_000; group(0) && Date.now() < deadline; ) await sleep(50);
      group('SIGKILL');
      await x.close();
    },
  };
  try {
    await win.waitUntil("document.readyState === 'complete' && !!document.getElementById('root')");
  } catch (error) {
    await win.close();
    throw error;
  }
  return win;
}

/**
 * Starts `binary` (the headless host) with HOME and the XDG folders in `home`
 * and `--endpoints endpointsFile`, and opens the page on it.
 */
export async function openPageOnCore({ home, endpointsFile, binary = headlessBinary, width = 440, height = 740, colorScheme = 'light' }) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: `${home}/.config`,
    XDG_DATA_HOME: `${home}/.local/share`,
    XDG_RUNTIME_DIR: `${home}/run`,
    TMPDIR: `${home}/run`,
  };
  mkdirSync(`${home}/run`, { recursive: true, mode: 0o700 });
  const core = spawn(binary, ['--endpoints', endpointsFile], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  // Calls the page makes after the core has ended (a finished update) go nowhere.
  core.stdin.on('error', () => {});
  const lines = [];
  const waiters = [];
  const toPage = (message) => void page.evaluate((m) => window.__bmReceive?.(m), JSON.stringify(message)).catch(() => {});
  let exited = null;
  const exitPromise = new Promise((resolve) => core.on('exit', (code) => resolve((exited = code))));

  const server = await startServer();
  const { context, page, errors } = await newPage({ colorScheme, width, height });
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
    if (message) toPage(message);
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
    /** Hands the page an event as the core would send it, for what no test can make the core do (a game's exit). */
    emit: (event, payload) => toPage({ kind: 'event', event, payload }),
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

const STATE_DIR = 'zineskfgtqn-bsmyeskqx';
// Nothing listens there: a call a flow did not set up fails at once, on loopback.
export const NOWHERE = 'http://127.0.0.1:9';

/** A settings record as the core stores it, the game folder inside `home`. */
export function storedSettings(home, overrides = {}) {
  return {
    gameDir: path.join(home, 'game'),
    ramMb: 4096,
    mcAuthUrl: NOWHERE,
    theme: 'system',
    autoConnect: false,
    closeOnLaunch: true,
    discordRpc: false,
    notifyPlayerJoin: false,
    graphicsPreset: 'balanced',
    javaOverride: null,
    enabledOptionalMods: null,
    ...overrides,
  };
}

/**
 * A player's home for `openPageOnCore`: every outside address of the core on
 * loopback (the sign-in console and token service at `services`), the game
 * folder `game/`, and `state.json` as `prepare(home)` returns it (none: the
 * core's defaults); `endpoints` overrides some of the addresses. Adds
 * `storedState()`, the state file as the core last wrote it.
 */
export async function openPlayerPage({ home, prepare, services = NOWHERE, colorScheme, endpoints = {} } = {}) {
  mkdirSync(path.join(home, 'game'), { recursive: true });
  const state = prepare ? await prepare(home) : undefined;
  const stateFile = path.join(home, '.config', STATE_DIR, 'state.json');
  if (state) {
    mkdirSync(path.dirname(stateFile), { recursive: true, mode: 0o700 });
    writeFileSync(stateFile, JSON.stringify(state, null, 2), { mode: 0o600 });
  }
  const endpointsFile = path.join(home, 'endpoints.json');
  writeFileSync(
    endpointsFile,
    JSON.stringify({
      webHost: '127.0.0.1:9',
      formerWebHost: '127.0.0.2:9',
      authConsoleBase: services,
      tokenBase: services,
      mojangManifestUrl: `${NOWHERE}/manifest.json`,
      forgeMavenBase: NOWHERE,
      minecraftLibrariesBase: NOWHERE,
      mavenCentralBase: NOWHERE,
      resourcesBase: NOWHERE,
      adoptiumApiBase: NOWHERE,
      releaseFeedUrl: `${NOWHERE}/latest.json`,
      ...endpoints,
    }),
  );
  const s = await openPageOnCore({ home, endpointsFile, colorScheme });
  return { ...s, home, storedState: () => JSON.parse(readFileSync(stateFile, 'utf8')) };
}
