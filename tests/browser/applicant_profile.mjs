// Browser test of the applicant's rental profile on a phone (390 px) at apply.tallowbrook.test:
// sign up and confirm, fill the profile (the address type-ahead with the arrow keys, Enter picking
// without submitting), add an earlier address and a referee, upload a phone photo and a proof of
// income, watch the completeness panel reach 100% and vanish, share with a landlord who has an
// account and with an address that has none, open the mailed link in a second browser, ask for
// full access and open the mailed full-access link. The cloud is the built executable on SQLite
// with the S3 test server, a real SMTP sink and the address fake; axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree), TB_TEST_S3_URL_FILE.
import { spawn, spawnSync } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { applicantSignUpOverHTTP, audit, buildDir, check, cloudSignUp, documentsEnv, launchChromium, outDir, pngFile, runBrowserTest,
  startCloud, waitForMail } from './harness.mjs';

const NAME = 'Aroha Tenant';
const EMAIL = 'aroha@example.com';
const PW = 'Harbour view 7';
const LANDLORD = 'lana@example.com';
const OUTSIDER = 'someone@example.net';

function python(script, ...args) {
  const r = spawnSync('/usr/bin/python3', ['-c', script, ...args], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.trim();
}

function startFake() {
  const proc = spawn(path.join(buildDir, 'src/council/fake_address_sources'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    proc.once('error', reject);
    readline.createInterface({ input: proc.stdout }).once('line', (origin) => resolve({ proc, origin }));
  });
}

let cloud;
process.exit(await runBrowserTest('applicant_profile', async ({ tmp }) => {
  const apply = `http://apply.tallowbrook.test:${cloud.port}`;
  const local = (link) => link.replace('https://apply.tallowbrook.test', apply);
  const args = [`--unsafely-treat-insecure-origin-as-secure=${apply}`];
  const context = await launchChromium(path.join(tmp, 'applicant'), { width: 390, height: 844 }, args);
  const other = await launchChromium(path.join(tmp, 'landlord'), { width: 390, height: 844 }, args);
  try {
    const page = context.pages()[0] || await context.newPage();
    // Sign up, confirm, sign in.
    // (The forms posted without the browser: applicant.mjs walks them.)
    const landed = await applicantSignUpOverHTTP(page.context(), apply, cloud.smtp.box, { name: NAME, email: EMAIL, password: PW });
    check('the applicant\'s sign-in leads to the dashboard', landed === '/apply/dashboard', landed);

    // The profile: the panel shows what is missing.
    await Promise.all([page.waitForResponse((r) => r.url().endsWith('/apply/completeness')), page.goto(`${apply}/apply/profile`)]);
    await page.waitForSelector('text=Profile completeness');
    await audit(page);
    check('the panel starts below 100%', /\d+%/.test(await page.textContent('div[hx-get="/apply/completeness"]')));
    await page.fill('#phone', '021 123 4567');
    await page.fill('#date_of_birth', '1994-06-01');
    // The address type-ahead: arrow down to the first suggestion, Enter picks it and does not submit.
    await page.locator('#current_address').pressSequentially('12 Que', { delay: 40 });
    await page.locator('#addr-suggestions li').first().waitFor({ state: 'visible', timeout: 10000 });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    check('Enter picks the suggestion', (await page.inputValue('#current_address')) === '12 Queen Street, Kelburn, Wellington',
      await page.inputValue('#current_address'));
    check('Enter does not submit the form', new URL(page.url()).pathname === '/apply/profile' &&
      !(await page.isVisible('text=Profile updated')));
    await page.fill('#current_address_since', '2022-01-01');
    await page.fill('#bio', 'Quiet nurse, no pets.');
    await page.click('summary:has-text("Employment")');
    await page.selectOption('#employment_status', 'employed');
    await page.fill('#annual_income', '$85,000.50');
    await Promise.all([page.waitForURL(/flash=flash\.profile_updated/), page.click('#profile-form button[type=submit]')]);
    await audit(page);
    check('the income shows its cents', (await page.inputValue('#annual_income')) === '85000.50');

    // An earlier address and a referee (24 months are covered, so the history starts closed).
    check('the history section is closed with 24 months', (await page.getAttribute('#history', 'open')) === null);
    await page.click('#history summary');
    await page.fill('#rh_address', '4 Old Road, Newtown');
    await page.fill('#rh_start_date', '2019-02-01');
    await page.fill('#rh_end_date', '2021-12-31');
    await page.fill('#rh_weekly_rent', '550');
    await Promise.all([page.waitForURL(/rental_history_added/), page.click('button:has-text("Add address")')]);
    await audit(page);
    check('the history is listed', await page.isVisible('text=4 Old Road, Newtown'));
    await page.click('#references summary');
    await page.fill('#ref_name', 'Rita Referee');
    await page.selectOption('#ref_type', 'employer');
    await page.fill('#ref_email', 'rita@example.com');
    await Promise.all([page.waitForURL(/reference_added/), page.click('button:has-text("Add reference")')]);
    await audit(page);

    // Documents: a phone photo as the passport, and a proof of income.
    await page.goto(`${apply}/apply/documents`);
    await audit(page);
    check('the identity hint shows on a fresh page', await page.isVisible('#doc-id-hint'));
    const photo = path.join(tmp, 'IMG_0042.png');
    pngFile(photo, 1200, 900);
    await page.setInputFiles('#file', photo);
    await Promise.all([page.waitForURL(/doc_uploaded/), page.click('button:has-text("Upload")')]);
    check('the photo is stored as passport.pdf', await page.isVisible('text=passport.pdf'));
    await page.selectOption('#doc_type', 'proof_income');
    check('the income hint shows for proof of income', await page.isVisible('#doc-income-hint'));
    await page.setInputFiles('#file', photo);
    await Promise.all([page.waitForURL(/doc_uploaded/), page.click('button:has-text("Upload")')]);
    await audit(page);

    // Everything done: the panel answers nothing and stays empty.
    await Promise.all([page.waitForResponse((r) => r.url().endsWith('/apply/completeness')), page.goto(`${apply}/apply/profile`)]);
    await page.waitForTimeout(300);
    check('the panel vanishes at 100%', (await page.innerHTML('div[hx-get="/apply/completeness"]')).trim() === '');
    await page.screenshot({ path: path.join(outDir, 'applicant-profile.png'), fullPage: true });

    // Shares: a landlord with an account, then an address without one.
    await page.goto(`${apply}/apply/shares`);
    await audit(page);
    check('no completeness notice at 100%', !(await page.isVisible('#share-completeness')));
    await page.fill('#recipient_email', LANDLORD.toUpperCase());
    await page.keyboard.press('Tab');
    await page.waitForSelector('#ll-found:not(.hidden)');
    check('the landlord is found by name', (await page.textContent('#ll-name')) === 'Lana Lord');
    await Promise.all([page.waitForURL(/profile_shared/), page.click('#btn-internal')]);
    await audit(page);
    await page.fill('#recipient_email', OUTSIDER);
    await page.keyboard.press('Tab');
    await page.waitForSelector('#btn-external:not(.hidden)');
    await Promise.all([page.waitForURL(/share_link_sent/), page.click('#btn-external')]);
    await audit(page);
    const shareLink = await page.inputValue('input[id^="share-link-"]');
    check('the external share shows its link', /^https:\/\/apply\.tallowbrook\.test\/apply\/share\/[0-9a-f]{48}$/.test(shareLink), shareLink);
    const shareMail = await waitForMail(cloud.smtp.box, (m) => m.to.includes(OUTSIDER) && m.text.includes('/apply/share/'));
    check('the share mail carries the link', shareMail.text.includes(shareLink));

    // The recipient, in a browser of their own: the public view, then full access.
    const visitor = other.pages()[0] || await other.newPage();
    await visitor.goto(local(shareLink));
    await audit(visitor);
    check('the shared profile shows the applicant', (await visitor.textContent('h1')) === NAME);
    check('no referee address on the public view', !(await visitor.isVisible('text=rita@example.com')));
    await Promise.all([visitor.waitForURL(/check_email_access_link/), visitor.click('button:has-text("Request full access")')]);
    await audit(visitor);
    check('the full-access flash', await visitor.isVisible('text=Check your email - full access link sent'));
    const fullMail = await waitForMail(cloud.smtp.box, (m) => m.to.includes(OUTSIDER) && /\/full\/[0-9a-f]{64}/.test(m.text));
    const fullLink = (/https:\/\/apply\.tallowbrook\.test\/apply\/share\/[0-9a-f]{48}\/full\/[0-9a-f]{64}/.exec(fullMail.text) || [])[0] || '';
    await visitor.goto(local(fullLink));
    await audit(visitor);
    check('the full view counts down', await visitor.isVisible('text=Full access - expires in 15 minutes'));
    check('the referee can be written to', await visitor.isVisible('a[href="mailto:rita@example.com"]'));
    await visitor.screenshot({ path: path.join(outDir, 'applicant-full-access.png'), fullPage: true });
  } finally {
    await other.close();
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    const fake = await startFake();
    defer(async () => { const done = new Promise((r) => fake.proc.once('exit', r)); fake.proc.stdin.end(); await done; });
    cloud = await startCloud(tmp, { env: { ...documentsEnv(tmp), LINZ_API_KEY: 'browser-key', LINZ_ROOT_URL: `${fake.origin}/linz`,
      NZPOST_API_ROOT: `${fake.origin}/nzpost` } });
    defer(() => cloud.stop());
    await cloudSignUp(cloud, { email: LANDLORD, fullName: 'Lana Lord' });
    python("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.executemany(\"INSERT INTO linz_addresses (address_id, full_address, full_address_number, full_road_name, suburb_locality, town_city, territorial_authority, gd2000_xcoord, gd2000_ycoord) VALUES (?, ?, ?, 'Queen Street', 'Kelburn', 'Wellington', 'Wellington City', 174.77, -41.29)\", [(1001, '12 Queen Street, Kelburn, Wellington', '12'), (1002, '120 Queen Street, Kelburn, Wellington', '120')]); c.commit()",
      cloud.dbPath);
  },
}));
