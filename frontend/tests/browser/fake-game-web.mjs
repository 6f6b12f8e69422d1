// The launcher API's game side for the flows against the real core: the
// modpack manifest and its files, the visual pack files under "/files/", and
// the cloud backup ("/api/launcher/cloud-backup", "?meta=1" for its metadata).
// Plugs into startFakeServices as its `extra` routes.
import { createHash } from 'node:crypto';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const WAYPOINTS = 'journeymap/data/mp/';

export function fakeGameWeb() {
  const files = new Map(); // path under /files/ -> bytes
  const manifestFiles = [];
  const mods = [];
  let backup = null; // { files, updatedAt }
  const uploads = [];

  const meta = () =>
    backup
      ? { exists: true, updatedAt: backup.updatedAt, waypointCount: Object.keys(backup.files).filter((k) => k.startsWith(WAYPOINTS)).length }
      : { exists: false, updatedAt: null, waypointCount: 0 };

  function send(res, status, value, type = 'application/json') {
    const body = Buffer.isBuffer(value) ? value : Buffer.from(JSON.stringify(value));
    res.writeHead(status, { 'Content-Type': type, 'Content-Length': body.length }).end(body);
  }

  return {
    uploads,
    /** A modpack file the manifest lists and the server serves. */
    addModFile(path, content, category = 'mod', optionalModId) {
      files.set(path, Buffer.from(content));
      manifestFiles.push({ path, urlPath: `/${path}`, sha256: sha256(content), category, ...(optionalModId ? { optionalModId } : {}) });
    },
    addOptionalMod(id, defaultEnabled) {
      mods.push({ id, name: id, version: '1.0', category: 'misc', description: id, defaultEnabled, conflictsWith: [] });
    },
    /** A file only served (a visual pack). */
    serve(path, content) {
      files.set(path, Buffer.from(content));
    },
    backup: () => backup,
    async handle({ req, res, url, body, authorised }) {
      if (req.method === 'GET' && url.pathname === '/api/launcher/manifest') {
        const base = `http://${req.headers.host}`;
        send(res, 200, {
          minecraftVersion: '1.7.10',
          yggdrasilUrl: `${base}/api/yggdrasil`,
          filesBaseUrl: `${base}/files/`,
          serverHost: '127.0.0.1',
          serverPort: 25565,
          authlibInjector: { path: 'tools/authlib-injector.jar', fallbackUrl: `${base}/files/tools/authlib-injector.jar` },
          optionalMods: mods,
          files: manifestFiles,
        });
        return true;
      }
      if (req.method === 'GET' && url.pathname.startsWith('/files/')) {
        const bytes = files.get(decodeURIComponent(url.pathname.slice('/files/'.length)));
        if (!bytes) return false;
        send(res, 200, bytes, 'application/octet-stream');
        return true;
      }
      if (url.pathname === '/api/launcher/cloud-backup') {
        if (!authorised) {
          send(res, 401, { error: 'token rejected' });
        } else if (req.method === 'PUT') {
          const upload = JSON.parse(body || '{}').files;
          uploads.push(upload);
          backup = { files: upload, updatedAt: new Date().toISOString() };
          send(res, 200, meta());
        } else if (url.searchParams.has('meta')) {
          send(res, 200, meta());
        } else {
          send(res, 200, backup ? { exists: true, updatedAt: backup.updatedAt, files: backup.files } : { exists: false });
        }
        return true;
      }
      return false;
    },
  };
}
