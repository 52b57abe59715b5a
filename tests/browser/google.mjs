// Browser test of signing in with Google on the cloud, against the loopback fake of Google (its
// discovery, keys, authorisation and token endpoints, and a stand-in of the Identity Services
// library whose prompt offers a token for the nonce it was given): on a public page the One Tap
// prompt appears, a tap opens a new landlord account and lands on /app/; the page again shows no
// prompt. A second browser uses the sign-in page's "Continue with Google" button: Google's consent
// returns to the callback, and the new account is signed in. The self-hosted instance answers
// "not configured". axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { audit, buildDir, check, freePort, launchChromium, outDir, runBrowserTest } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SECRET = '0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9';
const CLIENT = 'browser-client.apps.googleusercontent.com';
const DOMAIN = 'tallowbrook.test';

// The fake prints its base address, then serves until its stdin closes.
async function startGoogle() {
  const proc = spawn(path.join(buildDir, 'src/oidc/fake_google'), [CLIENT, 'browser-secret'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', resolve);
    proc.once('exit', () => reject(new Error('the fake of Google did not start')));
  });
  return { proc, url: line.trim() };
}

async function startCloud(tmp, google) {
  const port = await freePort();
  const log = fs.openSync(path.join(tmp, 'cloud.out'), 'a');
  const proc = spawn(path.join(buildDir, 'src/cmd/self_hosted/tallowbrook'), [], {
    env: { ...process.env, APP_ENV: 'test', DATABASE_URL: `sqlite:${path.join(tmp, 'cloud.db')}`, SECRET_KEY: SECRET,
      APP_DOMAIN: DOMAIN, PORT: String(port), LISTEN_ADDRESS: '127.0.0.1', GOOGLE_CLIENT_ID: CLIENT,
      GOOGLE_CLIENT_SECRET: 'browser-secret', GOOGLE_DISCOVERY_URL: `${google.url}/.well-known/openid-configuration`,
      GOOGLE_GSI_CLIENT_URL: `${google.url}/gsi/client` },
    stdio: ['ignore', log, log],
  });
  const url = `http://localhost:${port}`;
  for (let i = 0; i < 300; i++) {
    if (await fetch(`${url}/healthz`).then((r) => r.ok, () => false)) return { proc, url };
    await sleep(50);
  }
  throw new Error('the cloud did not start:\n' + fs.readFileSync(path.join(tmp, 'cloud.out'), 'utf8'));
}

const counts = async () => (await fetch(`${google.url}/_test/counts`)).json();
const identity = (id) => fetch(`${google.url}/_test/identity`, { method: 'POST', body: JSON.stringify(id) });

let google;
let cloud;
process.exit(await runBrowserTest('google', async ({ page, base, tmp }) => {
  // The self-hosted instance: no Google sign-in at all.
  const js = await page.request.get(`${base}/auth/google/onetap.js`);
  check('self-hosted: the loader is the 33-byte comment', (await js.text()).length === 33);
  const start = await page.request.get(`${base}/auth/google`, { maxRedirects: 0 });
  check('self-hosted: /auth/google answers 501', start.status() === 501, String(start.status()));

  // One Tap on a public page of the cloud.
  await identity({ sub: '200000000000000000001', email: 'Tapper@Example.test', name: 'Tia Tapper' });
  const tapper = await launchChromium(path.join(tmp, 'onetap-profile'), { width: 1280, height: 900 });
  try {
    const p = tapper.pages()[0] || await tapper.newPage();
    await p.goto(`${cloud.url}/forgot-password`);
    await p.waitForSelector('#gsi-continue', { timeout: 20000 });
    await audit(p);
    check('the prompt names the Google account', (await p.textContent('#gsi-continue')).includes('Tia Tapper'));
    await p.screenshot({ path: path.join(outDir, 'google-onetap-prompt.png') });
    await Promise.all([p.waitForURL(/\/app\//, { timeout: 30000 }), p.click('#gsi-continue')]);
    check('the tap lands in the application', new URL(p.url()).pathname.startsWith('/app'), p.url());
    await audit(p);
    const prompts = (await counts()).prompts;
    // The prompt would be drawn after the page's scripts asked for it: wait until the network rests.
    await p.goto(`${cloud.url}/forgot-password`, { waitUntil: 'networkidle' });
    check('signed in: no prompt on the public page', !(await p.isVisible('#gsi-continue')));
    check('signed in: Google was not asked again', (await counts()).prompts === prompts);
  } finally {
    await tapper.close();
  }

  // The sign-in page's Google button and the redirect flow. Google returns the browser to
  // https://tallowbrook.test/callback/google, which this test's browser cannot reach; the start's
  // answer is therefore taken as it is (its flow cookies), Google's consent is asked for at once,
  // and the browser is sent to the callback's path on the cloud's loopback address instead.
  await identity({ sub: '200000000000000000002', email: 'Button@Example.test', name: 'Bo Button' });
  const buttoner = await launchChromium(path.join(tmp, 'button-profile'), { width: 1280, height: 900 });
  try {
    await buttoner.route(`${cloud.url}/auth/google`, async (route) => {
      const started = await route.fetch({ maxRedirects: 0 });
      const consent = await fetch(started.headers().location, { redirect: 'manual' });
      const back = new URL(consent.headers.get('location'));
      await route.fulfill({ response: started, headers: { ...started.headers(), location: `${cloud.url}${back.pathname}${back.search}` } });
    });
    const p = buttoner.pages()[0] || await buttoner.newPage();
    await p.goto(`${cloud.url}/login`);
    await audit(p);
    await Promise.all([p.waitForURL(/\/app\//, { timeout: 30000 }), p.click('text=Continue with Google')]);
    check('the button signs the new account in', new URL(p.url()).pathname.startsWith('/app'), p.url());
    await audit(p);
    check('Google exchanged one code', (await counts()).token === 1);
  } finally {
    await buttoner.close();
  }
}, {
  prepare: async (tmp, defer) => {
    google = await startGoogle();
    defer(() => google.proc.stdin.end());
    cloud = await startCloud(tmp, google);
    defer(async () => {
      const done = new Promise((r) => cloud.proc.once('exit', r));
      cloud.proc.kill('SIGTERM');
      await done;
    });
  },
}));
