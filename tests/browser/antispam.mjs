// Browser test of the cloud's sign-in form with its anti-spam fields: the page's own script solves
// the proof of work while the owner types, a click on Sign in before it is solved waits for it, and
// the owner lands in the application. The cloud is the built executable on SQLite.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { buildDir, check, EMAIL, launchChromium, PASSWORD, runBrowserTest } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SECRET = '0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9';

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

function python(script, ...args) {
  const r = spawnSync('/usr/bin/python3', ['-c', script, ...args], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.trim();
}

async function startCloud(tmp) {
  const port = await freePort();
  const dbPath = path.join(tmp, 'cloud.db');
  const log = fs.openSync(path.join(tmp, 'cloud.out'), 'a');
  const proc = spawn(path.join(buildDir, 'src/cmd/self_hosted/tallowbrook'), [], {
    env: { ...process.env, APP_ENV: 'test', DATABASE_URL: `sqlite:${dbPath}`, SECRET_KEY: SECRET,
      APP_DOMAIN: 'tallowbrook.test', PORT: String(port), LISTEN_ADDRESS: '127.0.0.1' },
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

let cloud;
process.exit(await runBrowserTest('antispam', async ({ tmp }) => {
  const hash = python("import crypt,sys; print(crypt.crypt(sys.argv[1], crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=16)))", PASSWORD);
  python("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute(\"INSERT INTO owners (id, email, full_name, password_hash, email_verified_at) VALUES ('11111111-1111-4111-8111-111111111111', ?, 'Jo Bloggs', ?, datetime('now'))\", (sys.argv[2], sys.argv[3])); c.commit()",
    cloud.dbPath, EMAIL, hash);

  const context = await launchChromium(path.join(tmp, 'cloud-profile'), { width: 1280, height: 900 });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${cloud.url}/login`);
    check('the sign-in form carries a token', (await page.inputValue('#antispam-tok')).split('.').length === 3);
    // The solver finds the answer by itself.
    await page.waitForFunction(() => document.getElementById('antispam-pow').value !== '', null, { timeout: 60000 });
    const pow = await page.inputValue('#antispam-pow');
    check('the proof of work is a decimal answer', /^\d+$/.test(pow), pow);
    check('the browser time is sent too', /^\d+$/.test(await page.inputValue('#antispam-ts')));
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await Promise.all([page.waitForURL(/\/app\//), page.click('#antispam-submit')]);
    check('signed in to the application', new URL(page.url()).pathname.startsWith('/app/'), page.url());

  } finally {
    await context.close();
  }

  // A fresh browser that clicks at once: the form waits for the answer, then goes.
  const second = await launchChromium(path.join(tmp, 'cloud-profile-2'), { width: 1280, height: 900 });
  try {
    const page = second.pages()[0] || await second.newPage();
    await page.goto(`${cloud.url}/login`);
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await Promise.all([page.waitForURL(/\/app\//, { timeout: 60000 }), page.click('#antispam-submit')]);
    check('an early click signs in once the work is done', new URL(page.url()).pathname.startsWith('/app/'), page.url());
  } finally {
    await second.close();
  }
}, {
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp);
    defer(async () => {
      const done = new Promise((r) => cloud.proc.once('exit', r));
      cloud.proc.kill('SIGTERM');
      await done;
    });
  },
}));
