// Browser test of linking a self-hosted instance to a cloud account: the owner, signed in to the
// cloud edition in a browser of their own, makes a link code on the cloud's instances page; in the
// instance's browser the code is entered on the Cloud link page, which then says "Linked to" the
// account with a check-in just made. Both servers are the built executable; the cloud on SQLite.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { antispamFields, buildDir, check, EMAIL, launchChromium, PASSWORD, runBrowserTest } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SECRET = '0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9';

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// Debian's Python: a bcrypt hash and statements on the cloud's SQLite file.
function python(script, ...args) {
  const r = spawnSync('/usr/bin/python3', ['-c', script, ...args], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.trim();
}

// The cloud edition on SQLite, plain HTTP on 127.0.0.1, serving the instance link.
async function startCloud(tmp) {
  const port = await freePort();
  const dbPath = path.join(tmp, 'cloud.db');
  const log = fs.openSync(path.join(tmp, 'cloud.out'), 'a');
  const proc = spawn(path.join(buildDir, 'src/cmd/self_hosted/tallowbrook'), [], {
    env: { ...process.env, APP_ENV: 'test', DATABASE_URL: `sqlite:${dbPath}`, SECRET_KEY: SECRET,
      APP_DOMAIN: 'tallowbrook.test', PORT: String(port), LISTEN_ADDRESS: '127.0.0.1', SH_LINK_ENABLED: '1' },
    stdio: ['ignore', log, log],
  });
  const url = `http://localhost:${port}`;
  for (let i = 0; i < 300; i++) {
    const up = await fetch(`${url}/healthz`).then((r) => r.ok, () => false);
    if (up) return { proc, url, dbPath };
    await sleep(50);
  }
  throw new Error('the cloud did not start:\n' + fs.readFileSync(path.join(tmp, 'cloud.out'), 'utf8'));
}

// Signs in through the cloud's form, as a browser would; the session cookie's value.
async function cloudSession(url) {
  const login = await fetch(`${url}/login`);
  const csrf = login.headers.getSetCookie().map((c) => c.split(';')[0]).find((c) => c.startsWith('tb_csrf=')).slice(8);
  const spam = antispamFields(await login.text());
  const r = await fetch(`${url}/app/auth/login`, {
    method: 'POST', redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Cookie: `tb_csrf=${csrf}` },
    body: new URLSearchParams({ email: EMAIL, password: PASSWORD, _csrf: csrf, ...spam }),
  });
  // The answer clears a host-only cookie first, then sets the session on the application's domain.
  const session = r.headers.getSetCookie().map((c) => c.split(';')[0]).filter((c) => c.startsWith('tb_session=') && c.length > 11).pop();
  if (!session) throw new Error(`cloud sign-in failed: ${r.status}`);
  return { session: session.slice(11), csrf };
}

let cloud;
process.exit(await runBrowserTest('link', async ({ page, base, tmp }) => {
  // The owner's account in the cloud, with the same e-mail as on the instance.
  const hash = python("import crypt,sys; print(crypt.crypt(sys.argv[1], crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=16)))", PASSWORD);
  python("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute(\"INSERT INTO owners (id, email, full_name, password_hash, email_verified_at) VALUES ('11111111-1111-4111-8111-111111111111', ?, 'Jo Bloggs', ?, datetime('now'))\", (sys.argv[2], sys.argv[3])); c.commit()",
    cloud.dbPath, EMAIL, hash);
  const { session, csrf } = await cloudSession(cloud.url);

  // The cloud, in a browser of its own: make a code.
  const cloudContext = await launchChromium(path.join(tmp, 'cloud-profile'), { width: 1280, height: 900 });
  try {
    await cloudContext.addCookies([{ name: 'tb_session', value: session, url: cloud.url },
      { name: 'tb_csrf', value: csrf, url: cloud.url }]);
    const cp = cloudContext.pages()[0] || await cloudContext.newPage();
    await cp.goto(`${cloud.url}/app/settings/instances`);
    const listText = await cp.textContent('body');
    check('the cloud lists no instance yet', listText.includes('No instance is linked to this account.'),
      `${cp.url()}: ${listText.replace(/\s+/g, ' ').slice(0, 300)}`);
    await Promise.all([cp.waitForLoadState('load'), cp.click('#make-code')]);
    const code = (await cp.textContent('#link-code')).trim();
    check('a link code of 8 characters', /^[A-Z0-9]{8}$/.test(code), code);

    // The instance: enter the code on its Cloud link page.
    await page.goto(`${base}/app/sh/cloud`);
    check('the instance is not linked yet', (await page.textContent('#link-status')).includes('Not linked'));
    check('no mail transport before linking', (await page.textContent('#mail-transport')).trim() === 'None');
    await page.fill('#link-code-input', code.slice(0, 4).toLowerCase() + '-' + code.slice(4));
    await Promise.all([page.waitForURL(/\/app\/sh\/cloud\?flash=/), page.click('#link-submit')]);
    check('the page says it is linked', (await page.textContent('#link-status')).trim() === `Linked to ${EMAIL}`);
    const checkin = (await page.textContent('#last-checkin')).trim();
    check('with a check-in just made', checkin !== 'never' && Math.abs(Date.parse(checkin) - Date.now()) < 120000, checkin);
    check('mail now goes by the cloud relay', (await page.textContent('#mail-transport')).trim() === 'Cloud relay');

    // Back in the cloud, the machine is listed with its property count.
    await cp.goto(`${cloud.url}/app/settings/instances`);
    check('the cloud lists the instance', await cp.locator('#instances tbody tr').count() === 1);
  } finally {
    await cloudContext.close();
  }
}, {
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp);
    defer(async () => {
      const done = new Promise((r) => cloud.proc.once('exit', r));
      cloud.proc.kill('SIGTERM');
      await done;
    });
    return () => ({ TALLOWBROOK_CLOUD_URL: cloud.url, TALLOWBROOK_SECRET_KEY: SECRET });
  },
}));
