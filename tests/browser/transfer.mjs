// Browser test of handing a let property to another account in the cloud edition: two landlords
// register through the JSON API and confirm their addresses from the mailed links; the seller makes
// a tenant, a property and a tenancy through the forms and sends a transfer from the property's
// summary; the buyer, in a browser of their own, follows the mailed link, is sent to sign in, comes
// back to the invitation, presses Accept and finds the property and its tenancy among their own,
// while the seller's list no longer holds it. The cloud is the built executable on SQLite with a
// real SMTP server on loopback. axe-core audits every page visited.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, checkNoNestedStoreCall, isoDaysFromNowNZ,
  launchChromium, outDir, runBrowserTest, spawnCloud, startSMTP, waitForMail } from './harness.mjs';

const SECRET = '0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9';
const PASSWORD = 'Harbour view 7';
const SELLER = 'seller@example.nz';
const BUYER = 'buyer@example.nz';

// The first match of `re` in a mail to `to` (its raw text, then its decoded text parts), waiting
// for the mail to arrive.
async function fromMail(tmp, to, re) {
  const all = (m) => m.raw + '\n' + m.text;
  const m = await waitForMail(path.join(tmp, 'box'),
    (m) => m.to.toLowerCase().includes(to.toLowerCase()) && re.test(all(m)), { timeout: 20000 })
    .catch(() => { throw new Error(`no mail to ${to} matching ${re}`); });
  return all(m).match(re);
}

async function startCloud(tmp, smtpPort) {
  const proc = await spawnCloud(path.join(tmp, 'cloud.out'), (port) => ({ APP_ENV: 'test',
    DATABASE_URL: `sqlite:${path.join(tmp, 'cloud.db')}`, SECRET_KEY: SECRET,
    APP_DOMAIN: 'tallowbrook.test', PORT: String(port), LISTEN_ADDRESS: '127.0.0.1', SMTP_HOST: '127.0.0.1',
    SMTP_PORT: String(smtpPort), SMTP_FROM: 'TallowBrook <mail@tallowbrook.test>' }));
  return { proc, url: `http://localhost:${proc.tbPort}` };
}

// An account through the registration API, its address confirmed from the mailed link in `page`.
async function register(page, cloud, tmp, email, name) {
  const r = await fetch(`${cloud.url}/owners`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, full_name: name, password: PASSWORD }),
  });
  if (r.status !== 201) throw new Error(`registration of ${email}: ${r.status} ${await r.text()}`);
  const [, token] = await fromMail(tmp, email, /\/verify-email\/([A-Za-z0-9_=-]{44})/);
  await page.goto(`${cloud.url}/verify-email/${token}`);
  await Promise.all([page.waitForURL(/\/login\?flash=/), page.click('button:has-text("Verify email")')]);
}

// The test cloud's limiters start afresh: a person would have taken longer over the same pages.
async function flushLimits() {
  const r = await fetch(`${cloud.url}/testing/flush-rate-limits`, { method: 'POST' });
  if (r.status !== 204) throw new Error(`flush-rate-limits: ${r.status}`);
}

async function signIn(page, email) {
  await page.fill('#email', email);
  await page.fill('#password', PASSWORD);
  await Promise.all([page.waitForURL((u) => !u.pathname.startsWith('/login') && !u.pathname.startsWith('/app/auth'),
    { timeout: 60000 }), page.click('#antispam-submit')]);
}

let cloud;
process.exit(await runBrowserTest('transfer', async ({ tmp, defer }) => {
  const seller = await launchChromium(path.join(tmp, 'seller'), { width: 1280, height: 900 });
  defer(() => seller.close());
  const buyer = await launchChromium(path.join(tmp, 'buyer'), { width: 1280, height: 900 });
  defer(() => buyer.close());
  const page = seller.pages()[0] || await seller.newPage();
  const bpage = buyer.pages()[0] || await buyer.newPage();
  const base = cloud.url;

  await register(page, cloud, tmp, SELLER, 'Sam Seller');
  await register(bpage, cloud, tmp, BUYER, 'Bea Buyer');

  // The seller's let property.
  await signIn(page, SELLER);
  await addTenant(page, base, { name: 'Tama Tenant', email: 'tama@example.nz' });
  await addProperty(page, base, { line1: '9 Rimu Road', city: 'Hamilton', postcode: '3204' });
  await addTenancy(page, base, { property: '9 Rimu Road, Hamilton', tenant: 'Tama Tenant', start: isoDaysFromNowNZ(-60), rent: '480' });
  await flushLimits();
  await page.goto(`${base}/app/properties`);
  await Promise.all([page.waitForURL(/\/summary$/), page.click('#properties-table tr[data-href]')]);
  await audit(page);
  const summaryURL = page.url();

  // The transfer, from the summary's action bar.
  await Promise.all([page.waitForURL(/\/transfer$/), page.click('#summary-actions a[href$="/transfer"]')]);
  await audit(page);
  check('the tenancy goes along unless unticked', await page.isChecked('#include_tenancy'));
  await page.fill('#to_email', ' Buyer@Example.NZ ');
  page.once('dialog', (d) => d.accept());
  await Promise.all([page.waitForURL(/flash=flash\.transfer_invitation_sent/), page.click('#transfer-form button[type=submit]')]);
  check('back on the summary', page.url().startsWith(summaryURL), page.url());
  await audit(page);

  const [link, token] = await fromMail(tmp, BUYER, /https:\/\/tallowbrook\.test\/transfer\/([0-9a-f]{64})/);
  check('the mailed link is at the public domain', !!link && token.length === 64, link);

  // The buyer follows the link: not signed in, so the page sends them to sign in first.
  await flushLimits();
  await bpage.goto(`${base}/transfer/${token}`);
  await audit(bpage);
  const card = await bpage.textContent('#transfer-accept');
  check('the invitation names the seller and the address', card.includes('Sam Seller') && card.includes('9 Rimu Road'), card);
  check('no accept button before signing in', !(await bpage.$('#accept-transfer')));
  await Promise.all([bpage.waitForURL(/\/login\?next=/), bpage.click('#transfer-accept a[href^="/login"]')]);
  await audit(bpage);
  await signIn(bpage, BUYER);
  check('signing in returns to the invitation', new URL(bpage.url()).pathname === `/transfer/${token}`, bpage.url());
  await audit(bpage);
  await Promise.all([bpage.waitForURL(/flash=flash\.property_transferred/), bpage.click('#accept-transfer')]);
  await audit(bpage);
  check('the property is the buyer\'s now', (await bpage.textContent('#properties-table')).includes('9 Rimu Road'));
  await bpage.screenshot({ path: path.join(outDir, 'transfer-accepted.png'), fullPage: true });
  await flushLimits();
  await Promise.all([bpage.waitForURL(/\/summary$/), bpage.click('#properties-table tr[data-href]')]);
  await audit(bpage);
  const current = await bpage.textContent('#current-tenancy');
  check('with its tenancy and tenant', current.includes('Tama Tenant') && current.includes('$480/wk'), current);
  await bpage.goto(`${base}/app/tenancies`);
  await audit(bpage);
  check('the tenancy is on the buyer\'s list', (await bpage.textContent('main')).includes('Tama Tenant'));

  // The seller no longer has it, and the link is spent.
  await page.goto(`${base}/app/properties`);
  check('the seller\'s list is without it', !(await page.textContent('main')).includes('9 Rimu Road'));
  const again = await fetch(`${base}/transfer/${token}`, { redirect: 'manual' });
  check('the link a second time is not found', again.headers.get('location') === '/?flash=flash.transfer_not_found',
    `${again.status} ${again.headers.get('location')}`);
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    cloud = await startCloud(tmp, smtp.port);
    defer(async () => {
      const done = new Promise((r) => cloud.proc.once('exit', r));
      cloud.proc.kill('SIGTERM');
      await done;
      checkNoNestedStoreCall(cloud.proc);
    });
  },
}));
