// A release publisher for the flows against the real core: a minisign key pair
// (Node's Ed25519 and BLAKE2b-512) and a loopback server for the feed and packages.
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { createServer } from 'node:http';

export function releaseSigner() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyId = randomBytes(8);
  const keyLine = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  return {
    /** As the endpoints file's `releasePubkey`: Base64 of the public-key file. */
    pubkeyBase64: Buffer.from(`untrusted comment: minisign public key\n${keyLine}\n`).toString('base64'),
    /** As a feed's `signature`: Base64 of a prehashed minisign signature file. */
    signatureBase64(bytes, comment = 'timestamp:1750000000') {
      const sig = sign(null, createHash('blake2b512').update(bytes).digest(), privateKey);
      const global = sign(null, Buffer.concat([sig, Buffer.from(comment)]), privateKey);
      const sigLine = Buffer.concat([Buffer.from('ED'), keyId, sig]).toString('base64');
      const file = `untrusted comment: signature from minisign secret key\n${sigLine}\ntrusted comment: ${comment}\n${global.toString('base64')}\n`;
      return Buffer.from(file).toString('base64');
    },
  };
}

/** Serves `routes[path]` = {status?, body} on 127.0.0.1; unknown paths answer 404. */
export async function startReleaseServer() {
  const routes = {};
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    const route = routes[req.url];
    if (!route) {
      res.writeHead(404).end();
      return;
    }
    const body = Buffer.from(route.body ?? '');
    res.writeHead(route.status ?? 200, { 'Content-Length': body.length, 'Content-Type': 'application/octet-stream' });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    routes,
    requests,
    url: (path) => base + path,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
