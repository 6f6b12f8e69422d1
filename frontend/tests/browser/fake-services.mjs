// Loopback stand-ins of the Brindlemoor sign-in console, token service and
// launcher API, enough for the page's flows against the real core.
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';

const s256 = (text) => createHash('sha256').update(text).digest('base64url');

function readBody(req) {
  return new Promise((resolve) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => resolve(body));
  });
}

function json(res, status, value) {
  res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(value));
}

/** A modpack manifest with these optional mods and no files. */
function manifestWith(optionalMods) {
  return {
    minecraftVersion: '1.7.10',
    forgeVersion: '10.13.4.1614',
    yggdrasilUrl: 'http://127.0.0.1:9/ygg',
    filesBaseUrl: 'http://127.0.0.1:9/files/',
    serverHost: 'play.brindlemoor.example',
    serverPort: 25565,
    authlibInjector: { path: 'tools/authlib-injector.jar', urlPath: null, sha256: null, fallbackUrl: 'http://127.0.0.1:9/a.jar' },
    optionalMods,
    files: [],
  };
}

/** The personal cabinet link the launcher API hands out for a token. */
export const cabinetLink = (token) => `https://brindlemoor.example/cabinet/enter?ticket=${token}`;

/**
 * Starts the services; resolves with { base, calls, close }. `extra`, when
 * given, answers before the built-in launcher API routes whatever it takes:
 * ({req, res, url, body, authorised}) => true when it did.
 */
export async function startFakeServices({ nickname = null, optionalMods = [], extra = null } = {}) {
  const grants = new Map();
  const access = new Set(['stored-access']);
  const calls = [];
  let next = 1;
  let currentNick = nickname;
  const record = () => ({
    allowed: true,
    userId: 42,
    needsNickname: currentNick === null,
    nickname: currentNick,
    uuid: '2f1a0c5e-0000-4000-8000-00000000002a',
    yggdrasilAccessToken: 'game-token',
    serverHost: 'play.brindlemoor.example',
    serverPort: 25565,
  });
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const body = await readBody(req);
    calls.push({ method: req.method, path: url.pathname, auth: req.headers.authorization ?? null });
    if (req.method === 'GET' && url.pathname === '/auth/connect') {
      const redirect = url.searchParams.get('redirect_uri');
      const state = url.searchParams.get('state');
      if (!redirect || !state || url.searchParams.get('code_challenge_method') !== 'S256') return json(res, 400, { error: 'bad request' });
      const code = `code-${next++}`;
      grants.set(code, { challenge: url.searchParams.get('code_challenge'), redirect });
      res.writeHead(302, { Location: `${redirect}?code=${code}&state=${encodeURIComponent(state)}` }).end();
      return;
    }
    if (req.method === 'POST' && url.pathname === '/auth/connect/token') {
      const form = JSON.parse(body || '{}');
      const grant = grants.get(form.code);
      if (form.grant_type !== 'authorization_code' || !grant || s256(form.code_verifier ?? '') !== grant.challenge) {
        return json(res, 400, { error: 'invalid_grant' });
      }
      grants.delete(form.code);
      const token = `at-${next++}`;
      access.add(token);
      return json(res, 200, { access_token: { token, expires_at: Math.floor(Date.now() / 1000) + 3600 }, refresh_token: { token: `rt-${next++}` } });
    }
    const bearer = (req.headers.authorization ?? '').replace(/^Bearer /, '');
    if (req.method === 'POST' && url.pathname === '/api/launcher/session') {
      return access.has(bearer) ? json(res, 200, record()) : json(res, 401, { error: 'token rejected' });
    }
    if (req.method === 'POST' && url.pathname === '/api/launcher/nickname') {
      if (!access.has(bearer)) return json(res, 401, { error: 'token rejected' });
      currentNick = JSON.parse(body || '{}').nickname ?? null;
      return json(res, 200, record());
    }
    if (extra && (await extra({ req, res, url, body, authorised: access.has(bearer) }))) return;
    if (req.method === 'GET' && url.pathname === '/api/launcher/manifest') return json(res, 200, manifestWith(optionalMods));
    if (req.method === 'POST' && url.pathname === '/api/launcher/cabinet-link') {
      return access.has(bearer) ? json(res, 200, { url: cabinetLink(bearer) }) : json(res, 401, { error: 'token rejected' });
    }
    json(res, 404, { error: 'not here' });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    calls,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
