// Browser test of the settings page in the cloud edition (the built executable on SQLite): an
// account made through the JSON API and confirmed from its mailed link signs in, opens Settings from
// the sidebar, switches to the Security tab without a reload, sets up two-factor sign-in from the QR
// code's set-up URI and activates it with a code computed from that URI; a fresh browser signing in
// is then asked for a code. The former share and bond pages lead to their tabs; a refused share comes
// back on the Team tab as typed. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import crypto from 'node:crypto';
import path from 'node:path';
import { audit, check, expectedConsoleErrors, launchChromium, outDir, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

const EMAIL = 'kiri@example.nz';
const PASSWORD = 'Harbour view 7';

// RFC 6238 as an authenticator app computes it: HMAC-SHA-1, 6 digits, 30-second steps.
function totp(secretBase32, when = Date.now()) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const ch of secretBase32.replace(/=+$/, '')) bits += alphabet.indexOf(ch).toString(2).padStart(5, '0');
  const key = Buffer.from(bits.match(/.{8}/g).map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(when / 1000 / 30)));
  const mac = crypto.createHmac('sha1', key).update(counter).digest();
  const o = mac[mac.length - 1] & 15;
  return String((mac.readUInt32BE(o) & 0x7fffffff) % 1000000).padStart(6, '0');
}

async function signIn(page, url) {
  await page.goto(`${url}/login`);
  await page.fill('#email', EMAIL);
  await page.fill('#password', PASSWORD);
  await page.waitForFunction(() => { const p = document.getElementById('antispam-pow'); return !p || p.value !== ''; }, null,
    { timeout: 60000 });
  await Promise.all([page.waitForURL(/\/(app\/|login\/2fa)/, { timeout: 60000 }), page.click('#antispam-submit')]);
}

let cloud;
process.exit(await runBrowserTest('settings', async ({ tmp }) => {
  // The account, through the application's JSON API and its confirmation link.
  const made = await fetch(`${cloud.url}/owners`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: EMAIL, full_name: 'Kiri Parata', password: PASSWORD }) });
  check('the account is made', made.status === 201, String(made.status));
  const mail = await waitForMail(cloud.smtp.box, (m) => m.to.includes(EMAIL));
  const token = (mail.text.match(/\/verify-email\/(\S+)/) || [])[1] || '';
  check('the confirmation link arrived', token !== '');

  const context = await launchChromium(path.join(tmp, 'owner-profile'), { width: 1280, height: 900 });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${cloud.url}/verify-email/${token}`);
    await Promise.all([page.waitForURL(/\/login\?flash=/), page.click('button:has-text("Verify email")')]);
    await signIn(page, cloud.url);
    check('signed in', new URL(page.url()).pathname.startsWith('/app/'), page.url());

    // Settings from the sidebar.
    await Promise.all([page.waitForURL(/\/app\/settings$/), page.locator('a[href="/app/settings"]:visible').first().click()]);
    await audit(page);
    check('the account tab is open', await page.isVisible('#panel-account') && !(await page.isVisible('#panel-security')));
    await page.screenshot({ path: path.join(outDir, 'settings-account.png'), fullPage: true });
    // A share refused for a name over its length: the page again on the Team tab, the field's message
    // above the tabs, the form as typed.
    await page.click('#tab-team');
    await page.fill('#recipient_email', 'acct@example.nz');
    await page.fill('#recipient_name', 'N'.repeat(201));
    const refusedStatus = /status of 422/;  // the refused post's own answer, logged by the browser
    expectedConsoleErrors.add(refusedStatus);
    await Promise.all([page.waitForURL(/\/app\/settings\/shares\/create$/), page.click('#share-form button[type="submit"]')]);
    await audit(page);
    expectedConsoleErrors.delete(refusedStatus);
    check('the refusal names the field',
      ((await page.textContent('#settings-error')) || '').includes('Name: at most 200 characters, please.'));
    check('the Team tab is open', await page.isVisible('#panel-team') && !(await page.isVisible('#panel-account')));
    check('what was typed is kept', await page.inputValue('#share-form #recipient_email') === 'acct@example.nz' &&
      (await page.inputValue('#share-form #recipient_name')).length === 201);
    // The panels that had pages of their own open their tab here.
    await page.goto(`${cloud.url}/app/settings/shares`);
    check('the share list is the Team tab', page.url().endsWith('/app/settings#team') && await page.isVisible('#panel-team'), page.url());
    await page.goto(`${cloud.url}/app/settings/bond`);
    check('the bond page is the Tenancy Services tab', page.url().endsWith('/app/settings#bond') && await page.isVisible('#panel-bond'),
      page.url());
    await page.goto(`${cloud.url}/app/settings`);
    await page.evaluate(() => { window.__sameDocument = true; });
    await page.click('#tab-security');
    check('the Security tab shows without a reload',
      await page.isVisible('#panel-security') && await page.evaluate(() => window.__sameDocument === true));
    check('the address names the tab', page.url().endsWith('/app/settings#security'), page.url());
    check('two-factor is said to be off', (await page.textContent('#totp-status')).includes('Not enabled'));

    await Promise.all([page.waitForLoadState('load'), page.click('#totp-setup')]);
    await page.waitForSelector('#qrcode img');
    await audit(page);
    check('the QR code is drawn', (await page.getAttribute('#qrcode img', 'src') || '').startsWith('data:image/'));
    const uri = await page.getAttribute('#qrcode', 'data-uri');
    const secret = (uri.match(/^otpauth:\/\/totp\/TallowBrookNZ:kiri@example\.nz\?secret=([A-Z2-7]{32})&issuer=TallowBrookNZ$/) || [])[1];
    check('the set-up URI names the account and the issuer', !!secret, uri);
    await page.screenshot({ path: path.join(outDir, 'settings-2fa-setup.png'), fullPage: true });

    await page.fill('#totp_code', totp(secret));
    await Promise.all([page.waitForURL(/flash=flash\.totp_enabled/), page.click('#totp-activate')]);
    check('the page says two-factor is on', (await page.textContent('#flash-banner')).includes('Two-factor authentication enabled'));
    await page.click('#tab-security');
    check('the card shows Enabled', (await page.textContent('#totp-status')).includes('Enabled'));
    await audit(page);

    // A fresh browser signing in is asked for a code.
    const other = await launchChromium(path.join(tmp, 'other-profile'), { width: 1280, height: 900 });
    try {
      const p2 = other.pages()[0] || await other.newPage();
      await signIn(p2, cloud.url);
      check('a new browser is asked for the code', new URL(p2.url()).pathname === '/login/2fa', p2.url());
      await audit(p2);
    } finally {
      await other.close();
    }
  } finally {
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp);
    defer(() => cloud.stop());
  },
}));
