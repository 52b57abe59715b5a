// Browser test of an imported property manager's public profile on a phone (390 px): a landlord
// reads the profile, sends an enquiry, confirms it from the mailed link's page and its button,
// lands back on the profile with the sent banner and opts in; then the office claims the profile
// from its mailbox and lands on the editor, whose checklist asks for a password, and uploads its
// logo; the operator finds it in the console's logo gallery (at 390 px and at 1280 px). The cloud is the
// built executable on SQLite with a real SMTP server on loopback; the imported rows are seeded into
// its database (the import runs outside the system). axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import {
  audit, check, documentsEnv, launchChromium, operatorSignIn, runBrowserTest, startCloud, waitForMail,
} from './harness.mjs';

const OFFICE = '0b6e8a5c-1111-4222-8333-444455556666';
const OPERATOR = 'ops@tallowbrook.test';
const OPERATOR_PASSWORD = 'Seed pass 1';
// A 4x4 PNG, the office's logo file.
const LOGO = Buffer.from('89504e470d0a1a0a0000000d49484452000000040000000408020000002693092900000010494441547' +
  '89c6350485800470cc47100cc431201b0b49cd70000000049454e44ae426082', 'hex');
let cloud;

function seed(db) {
  execFileSync('/usr/bin/python3', ['-c', `
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
rows = [
  ('${OFFICE}', 'office', None, 'Harbour Lettings', 'harbour-lettings', 40, 'office@example.nz', '["Karori","Kelburn","Thorndon","Aro Valley"]', None),
  ('0b6e8a5c-1111-4222-8333-444455556667', 'agent', '${OFFICE}', 'Ana Agent', 'ana-agent', 12, None, None, 'Senior Property Manager'),
  ('0b6e8a5c-1111-4222-8333-444455556668', 'office', None, 'Capital Rentals', 'capital-rentals', 30, None, None, None),
]
c.executemany("INSERT INTO public_pm_profiles (id, kind, parent_id, name, slug, city, city_slug, listing_count, email_enquiry, suburbs, job_title) VALUES (?, ?, ?, ?, ?, 'Wellington', 'wellington', ?, ?, ?, ?)", rows)
c.commit()
`, db]);
}

process.exit(await runBrowserTest('pm_profile', async ({ tmp }) => {
  const base = cloud.url;
  const local = (link) => link.replace('https://tallowbrook.test', base);
  seed(cloud.dbPath);
  // The test cloud answers plain HTTP; the anti-spam script's hashing needs a secure context.
  const context = await launchChromium(path.join(tmp, 'pm-profile'), { width: 390, height: 844 },
    [`--unsafely-treat-insecure-origin-as-secure=${base}`]);
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${base}/property-managers/wellington/harbour-lettings`);
    await audit(page);
    check('the profile names the office', await page.isVisible('h1:has-text("Harbour Lettings")'));
    check('the team is linked', await page.isVisible('a[href="/property-managers/wellington/harbour-lettings/ana-agent"]'));

    // The enquiry: held until the enquirer confirms from the mailed link.
    await page.fill('#name', 'Jane Smith');
    await page.fill('#email', 'jane@example.com');
    await page.fill('#rent_sought', '550');
    await page.check('input[name="role"][value="landlord"]');
    await page.fill('#message', 'A two-bedroom house in Karori, available from March.');
    await page.waitForFunction(() => { const p = document.getElementById('antispam-pow'); return !p || p.value !== ''; }, null,
      { timeout: 60000 });
    await Promise.all([page.waitForSelector('h1:has-text("Almost there - check your email")'), page.click('#antispam-submit')]);
    await audit(page);
    const held = await waitForMail(cloud.smtp.box, (m) => m.subject === 'Confirm your enquiry', { timeout: 60000 });
    const confirm = (/https:\/\/tallowbrook\.test\/confirm\/[A-Za-z0-9_.-]+/.exec(held.text) || [])[0] || '';
    check('the confirmation mail carries its link', confirm !== '', held.text);
    await page.goto(local(confirm));
    await audit(page);
    check('the link opens a page with a button', await page.isVisible('button:has-text("Confirm and send to Harbour Lettings")'));
    await Promise.all([page.waitForURL(/\/property-managers\/wellington\/harbour-lettings\?sent=1&ctok=/),
      page.click('button:has-text("Confirm and send to Harbour Lettings")')]);
    await audit(page);
    check('the page says the enquiry was sent', await page.isVisible('text=Enquiry sent'));
    const delivered = await waitForMail(cloud.smtp.box, (m) => m.subject === 'New enquiry: Harbour Lettings - Jane Smith', { timeout: 60000 });
    check('the office got the enquiry', delivered.to.includes('office@example.nz'), delivered.to);
    await Promise.all([page.waitForSelector('text=Got it - thanks'), page.click('button:has-text("Yes, email me helpful tips")')]);
    await audit(page);

    // The office claims the profile from its mailbox.
    await page.goto(`${base}/property-managers/claim/${OFFICE}`);
    await audit(page);
    check('the form hints at the address on file', await page.isVisible('text=o***@example.nz'));
    await page.fill('#email', ' OFFICE@example.nz ');
    await page.waitForFunction(() => !document.getElementById('antispam-submit').disabled, null, { timeout: 60000 });
    await Promise.all([page.waitForSelector('h1:has-text("Check your inbox")'), page.click('#antispam-submit')]);
    await audit(page);
    const claimMail = await waitForMail(cloud.smtp.box, (m) => m.subject === 'Claim your Harbour Lettings listing on TallowBrook', { timeout: 60000 });
    const link = (/https:\/\/tallowbrook\.test\/property-managers\/claim\/verify\/[A-Za-z0-9]{8}/.exec(claimMail.text) || [])[0] || '';
    check('the claim mail carries its link', link !== '', claimMail.text);
    await page.goto(local(link));
    await audit(page);
    await Promise.all([page.waitForURL(/\/app\/pm\/profile/), page.click('button:has-text("Yes, claim this listing")')]);
    await audit(page);
    check('the editor asks for a password', await page.isVisible('a:has-text("Set a password for your account")'));
    check('the welcome flash shows', await page.isVisible('text=Listing claimed! Personalise your intro and suburb list below.'));

    // The office uploads its logo; the operator's gallery shows it with its profile.
    await Promise.all([page.waitForURL(/\/app\/pm\/profile\?flash=flash\.logo_saved/),
      page.setInputFiles('input[name="logo"]', { name: 'harbour.png', mimeType: 'image/png', buffer: LOGO })]);
    await audit(page);
    const operator = await context.newPage();
    await operatorSignIn(operator, base, OPERATOR, OPERATOR_PASSWORD);
    for (const width of [390, 1280]) {
      await operator.setViewportSize({ width, height: 900 });
      await operator.goto(`${base}/overlord/logos`);
      await audit(operator);
      const card = operator.locator('main li', { hasText: 'Harbour Lettings' });
      check(`the gallery lists the office at ${width} px`, await card.count() === 1);
      check('its slug links to the profile',
        await card.locator('a[href="/property-managers/wellington/harbour-lettings"]').count() === 1);
      check('its logo is drawn', await card.locator('img').evaluate((img) => img.complete && img.naturalWidth > 0));
      check('no profile without a logo is listed', !(await operator.textContent('main')).includes('Capital Rentals'));
      check(`the page does not scroll sideways at ${width} px`,
        await operator.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    }
  } finally {
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, {
      env: { ...documentsEnv(tmp), OVERLORD_SEED_EMAIL: OPERATOR, OVERLORD_SEED_PASSWORD: OPERATOR_PASSWORD },
    });
    defer(() => cloud.stop());
  },
}));
