// Browser test of signing in and out on the self-hosted instance, whose application domain is the
// single-label host name "tallowbrook": the first account is made through the set-up page, the
// sign-in form is used as a person would, and after sign-out Chromium itself must hold no
// session or remembered-device cookie, on the host or on the domain. Debian's Chromium, driven
// by playwright-core (never a downloaded browser); screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { auditAgain, check, counts, launchChromium, outDir, setUp, signIn, startServer, stopServer, EMAIL }
  from './harness.mjs';

const authCookies = (cookies) => cookies.filter((c) => c.name === 'tb_session' || c.name === 'tb_device')
  .map((c) => `${c.name}@${c.domain}`).sort();

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-signout-'));
  const { proc, port } = await startServer(tmp);
  const base = `https://tallowbrook:${port}`;
  let context;
  let page;
  try {
    context = await launchChromium(path.join(tmp, 'profile'), { width: 1280, height: 800 });
    page = context.pages()[0] || await context.newPage();

    // The first account, through the set-up page.
    await setUp(page, base);
    check('set-up ends on the sign-in page', new URL(page.url()).pathname === '/login', page.url());
    // The button under the pointer keeps its text readable (its hover colour is audited too).
    await page.hover('#antispam-submit');
    await auditAgain(page);

    // A wrong password first, then the right one, typed into the form.
    await page.fill('#email', EMAIL);
    await page.fill('#password', 'not the password');
    await Promise.all([page.waitForLoadState('load'), page.click('#antispam-submit')]);
    check('a wrong password shows the red message',
      (await page.textContent('[role=alert]') || '').includes('Invalid email or password'));
    await page.screenshot({ path: path.join(outDir, 'signin-error.png') });
    await signIn(page);
    // /app/ is the application's home; it opens a page of the application, never a 404.
    check('signing in lands on a page of the application', new URL(page.url()).pathname.startsWith('/app/') &&
      !/not found/i.test(await page.title()), page.url());
    const signedIn = authCookies(await context.cookies(base));
    check('the browser holds the session and the remembered device',
      signedIn.some((c) => c.startsWith('tb_session@')) && signedIn.some((c) => c.startsWith('tb_device@')),
      JSON.stringify(signedIn));
    console.log(`     cookies after sign-in: ${JSON.stringify(signedIn)}`);

    // Still signed in: the sign-in page sends the browser on.
    await page.goto(`${base}/login`);
    check('the sign-in page sends a signed-in browser into the application',
      new URL(page.url()).pathname.startsWith('/app/'), page.url());

    // Sign-out, posted as the application's sign-out button does (with the CSRF token).
    await page.goto(`${base}/login?flash=x`).catch(() => {});
    await page.evaluate(() => {
      const token = (document.cookie.match(/(?:^|; )tb_csrf=([^;]+)/) || [])[1] || '';
      const f = document.createElement('form');
      f.method = 'POST';
      f.action = '/app/auth/logout';
      const i = document.createElement('input');
      i.type = 'hidden';
      i.name = '_csrf';
      i.value = token;
      f.appendChild(i);
      document.body.appendChild(f);
      f.submit();
    });
    await page.waitForURL(/\/login$/);
    const after = authCookies(await context.cookies(base));
    check('after sign-out Chromium holds no tb_session or tb_device on any domain', after.length === 0,
      JSON.stringify(after));
    check('after sign-out the sign-in page shows its form', await page.isVisible('#email'));
    await page.screenshot({ path: path.join(outDir, 'signed-out.png') });

    // The address the start-up prints may be opened by its IP address: the cookies are then
    // host-only, and signing in works there too.
    const byIP = `https://127.0.1.120:${port}`;
    await page.goto(`${byIP}/login`);
    await signIn(page);
    check('signing in at the IP address lands in the application',
      new URL(page.url()).host === `127.0.1.120:${port}` && new URL(page.url()).pathname.startsWith('/app/'), page.url());
  } catch (err) {
    counts.failed++;
    console.log('FAIL ' + (err && err.stack || err));
    if (page) await page.screenshot({ path: path.join(outDir, 'signout-failure.png') }).catch(() => {});
  } finally {
    if (context) await context.close().catch(() => {});
    await stopServer(proc);
    if (counts.failed) console.log(fs.readFileSync(path.join(tmp, 'server.out'), 'utf8').split('\n').slice(-30).join('\n'));
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  console.log(`${counts.passed} passed, ${counts.failed} failed`);
  process.exit(counts.failed ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL ${e && e.stack || e}`);
  console.log(`${counts.passed} passed, ${counts.failed + 1} failed`);
  process.exit(1);
});
