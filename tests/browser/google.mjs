// Browser test of signing in with Google on the cloud, against the loopback fake of Google (its
// discovery, keys, authorisation and token endpoints, and a stand-in of the Identity Services
// library whose prompt offers a token for the nonce it was given): on a public page the One Tap
// prompt appears, a tap opens a new landlord account and lands on /app/; the page again shows no
// prompt. A second browser uses the sign-in page's "Continue with Google" button: Google's consent
// returns to the callback, and the new account is signed in; a blog article's audience survey
// offers Google sign-up. The self-hosted instance answers "not configured". axe-core audits every
// page.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { audit, buildDir, check, launchChromium, outDir, runBrowserTest, startCloud } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const CLIENT = 'browser-client.apps.googleusercontent.com';

// The fake prints its base address, then serves until its stdin closes.
async function startGoogle() {
  const proc = spawn(path.join(buildDir, 'src/oidc/fake_google'), [CLIENT, 'browser-secret'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', resolve);
    proc.once('exit', () => reject(new Error('the fake of Google did not start')));
  });
  return { proc, url: line.trim() };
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

    // A blog article's audience survey offers Google sign-up where Google is configured.
    // Where the page went meanwhile is written out, so that an article that sends a visitor
    // elsewhere shows in the failure; a navigation that an earlier step left in flight is not the
    // article's, and the article is opened once more after it.
    await p.context().clearCookies();
    const article = `${cloud.url}/blog/landlord-mileage-log-ird-nz`;
    const went = [];
    const onNavigated = (frame) => { if (frame === p.mainFrame()) went.push(frame.url()); };
    p.on('framenavigated', onNavigated);
    const answer = await p.goto(article, { waitUntil: 'networkidle' });
    if (p.url() !== article) {
      console.log(`note: the article's page went on to ${went.join(' -> ')}; opened again`);
      await p.goto(article, { waitUntil: 'networkidle' });
    }
    check('the article opens for a visitor signed out', answer.status() === 200 && p.url() === article,
      `${answer.status()}; ${went.join(' -> ')}`);
    p.off('framenavigated', onNavigated);
    await audit(p);
    await p.click('#blog-survey [data-blog-aud="landlord"]', { timeout: 10000 });
    check('the blog survey offers Google sign-up as a landlord',
      (await p.getAttribute('#blog-survey-google', 'href')) === '/auth/google?mode=register');
  } finally {
    await buttoner.close();
  }
}, {
  prepare: async (tmp, defer) => {
    google = await startGoogle();
    defer(() => google.proc.stdin.end());
    // The cloud on a migrated database, waiting as long as a busy machine needs for /healthz.
    cloud = await startCloud(tmp, { env: { GOOGLE_CLIENT_ID: CLIENT, GOOGLE_CLIENT_SECRET: 'browser-secret',
      GOOGLE_DISCOVERY_URL: `${google.url}/.well-known/openid-configuration`, GOOGLE_GSI_CLIENT_URL: `${google.url}/gsi/client` } });
    defer(() => cloud.stop());
  },
}));
