// A loopback world for the real core: the launcher web API (the player's game
// session and the server status), a Minecraft server answering the
// server-list ping, and a home folder with a signed-in player's state.json.
import { createServer } from 'node:http';
import { createServer as createTcpServer } from 'node:net';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { storedSettings } from './fixtures.mjs';

function varint(n) {
  const out = [];
  do {
    let b = n & 0x7f;
    n >>>= 7;
    if (n) b |= 0x80;
    out.push(b);
  } while (n);
  return Buffer.from(out);
}

const frame = (content) => Buffer.concat([varint(content.length), content]);

// One frame from the front of `buf`: { content, rest }, or null while incomplete.
function takeFrame(buf) {
  let length = 0;
  for (let i = 0; i < 5 && i < buf.length; i++) {
    length |= (buf[i] & 0x7f) << (7 * i);
    if (!(buf[i] & 0x80)) {
      const start = i + 1;
      if (buf.length < start + length) return null;
      return { content: buf.subarray(start, start + length), rest: buf.subarray(start + length) };
    }
  }
  return null;
}

/** Answers the status request and echoes the ping as the pong; counts the pings answered. */
export async function startPingServer() {
  const state = { pongs: 0 };
  const server = createTcpServer((sock) => {
    let buf = Buffer.alloc(0);
    let frames = 0;
    sock.on('data', (data) => {
      buf = Buffer.concat([buf, data]);
      for (let f = takeFrame(buf); f; f = takeFrame(buf)) {
        buf = f.rest;
        frames += 1;
        if (frames === 2) {
          const json = Buffer.from(JSON.stringify({ version: { name: '1.7.10', protocol: 5 }, players: { max: 30, online: 2 } }));
          sock.write(frame(Buffer.concat([Buffer.from([0]), varint(json.length), json])));
        } else if (frames === 3) {
          state.pongs += 1;
          sock.write(frame(f.content));
        }
      }
    });
    sock.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  state.port = server.address().port;
  state.close = () => new Promise((resolve) => server.close(resolve));
  return state;
}

export const worldSession = {
  allowed: true,
  userId: 4242,
  needsNickname: false,
  nickname: 'Steve_CT',
  uuid: '0f0e0d0c-0b0a-0908-0706-050403020100',
  yggdrasilAccessToken: 'game-token',
  serverName: 'Brindlemoor Clockthorne #1',
  serverHost: 'play.brindlemoor.example',
  serverPort: 25565,
};

/** The launcher API: the session for any bearer token, the status of the moment. */
export async function startLauncherApi(status) {
  const api = { status, statusCalls: 0 };
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const send = (code, body) => res.writeHead(code, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
    if (req.method === 'POST' && url.pathname === '/api/launcher/session') return send(200, worldSession);
    if (req.method === 'GET' && url.pathname === '/api/launcher/status') {
      api.statusCalls += 1;
      return send(200, api.status);
    }
    send(404, { error: 'not here' });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  api.base = `http://127.0.0.1:${server.address().port}`;
  api.close = () => new Promise((resolve) => server.close(resolve));
  return api;
}

/**
 * A home folder with a signed-in player's state.json (the given theme) and an
 * endpoints file that keeps every address on loopback.
 */
export function makeHome(apiBase, theme) {
  const dir = mkdtempSync(path.join(tmpdir(), 'bm-world-'));
  const config = path.join(dir, '.config', 'zineskfgtqn-bsmyeskqx');
  mkdirSync(config, { recursive: true, mode: 0o700 });
  mkdirSync(path.join(dir, 'run'), { mode: 0o700 });
  const state = {
    settings: { ...storedSettings, gameDir: path.join(dir, 'game'), mcAuthUrl: apiBase, theme },
    tokens: { accessToken: 'access-1', refreshToken: 'refresh-1', accessExpiresAt: Math.floor(Date.now() / 1000) + 3600 },
  };
  writeFileSync(path.join(config, 'state.json'), JSON.stringify(state), { mode: 0o600 });
  const endpoints = path.join(dir, 'endpoints.json');
  writeFileSync(
    endpoints,
    JSON.stringify({ authConsoleBase: apiBase, tokenBase: apiBase, releaseFeedUrl: `${apiBase}/latest.json` }),
  );
  const env = {
    PATH: process.env.PATH,
    HOME: dir,
    XDG_CONFIG_HOME: path.join(dir, '.config'),
    XDG_DATA_HOME: path.join(dir, '.local', 'share'),
    XDG_CACHE_HOME: path.join(dir, '.cache'),
    XDG_RUNTIME_DIR: path.join(dir, 'run'),
    TMPDIR: path.join(dir, 'run'),
  };
  return { dir, endpoints, env, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
