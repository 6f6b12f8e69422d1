// Opens the built page in headless chromium against the real core: the bridge
// hands every call to a headless host process (build/brindlemoor-headless or a
// copy of it) and delivers its replies and events to the page. Host actions the
// core asks for (exit, notify, open_uri, ...) are recorded.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { newPage, screenshotter } from './harness.mjs';
import { startServer } from './serve.mjs';

export const headlessBinary = fileURLToPath(new URL('../../../build/brindlemoor-headless', import.meta.url));
export const coreBuilt = () => existsSync(headlessBinary);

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
