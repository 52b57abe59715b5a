// Browser test of signing up on the cloud: the registration form's checklist ticks as the password
// grows, a mismatched confirmation stops the form with an alert, the form is sent, the mailed link
// (a real SMTP server on loopback receives it) opens a page whose button confirms the address, and
// the new owner signs in to /app/. The cloud is the built executable on SQLite. axe-core audits
// every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { audit, check, launchChromium, mails, outDir, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const PASSWORD = 'Harbour view 7';

const isGreen = async (page, id) => (await page.getAttribute(`#${id}`, 'class')).includes('text-green');

let cloud;
process.exit(await runBrowserTest('signup', async ({ tmp }) => {
  const context = await launchChromium(path.join(tmp, 'signup-profile'), { width: 1280, height: 900 });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${cloud.url}/register`);
    await audit(page);
    await page.fill('#full_name', 'Jo Bloggs');
    await page.fill('#email', 'Jo@Example.NZ');

    await page.fill('#password', 'abcdefghij');
    check('ten small letters tick the length', await isGreen(page, 'r-len'));
    check('and the small letters', await isGreen(page, 'r-lower'));
    check('but not the capitals', !(await isGreen(page, 'r-upper')));
    check('no password tick for two classes', !(await page.isVisible('#password-tick')));
    await page.fill('#password', PASSWORD);
    check('the password tick at three classes', await page.isVisible('#password-tick'));
    check('the checklist keeps its words', (await page.textContent('#r-special')).includes('Special character'));

    await page.fill('#confirm_password', PASSWORD + 'x');
    check('a mismatch is said at once', (await page.textContent('#confirm-msg')).includes('Passwords do not match'));
    await page.check('#agree_terms');
    // The anti-spam script enables the button once its proof of work is found.
    await page.waitForFunction(() => document.getElementById('antispam-pow').value !== '', null, { timeout: 60000 });
    let alerted = '';
    page.once('dialog', async (d) => { alerted = d.message(); await d.dismiss(); });
    await page.click('#antispam-submit');
    await sleep(300);
    check('the mismatch alert stops the form', alerted === 'Passwords do not match.', alerted);
    check('still on the form', new URL(page.url()).pathname === '/register');

    await page.fill('#confirm_password', PASSWORD);
    check('the confirm tick when both match', await page.isVisible('#confirm-tick'));
    await page.screenshot({ path: path.join(outDir, 'signup-form.png'), fullPage: true });
    await Promise.all([page.waitForLoadState('load'), page.click('#antispam-submit')]);
    await page.waitForSelector('text=We sent a verification link to');
    await audit(page);
    check('the page names the address as stored', (await page.textContent('strong')) === 'jo@example.nz');

    await waitForMail(cloud.smtp.box, () => true, { timeout: 60000 });
    const got = mails(cloud.smtp.box);
    check('one mail arrived', got.length === 1, String(got.length));
    check('its subject', got[0].subject === 'Verify your email - TallowBrook', got[0].subject);
    const token = (got[0].text.match(/\/verify-email\/(\S+)/) || [])[1] || '';
    check('the mail carries the link', token.length === 44, token);

    await page.goto(`${cloud.url}/verify-email/${token}`);
    await audit(page);
    await Promise.all([page.waitForURL(/\/login\?flash=/), page.click('button:has-text("Verify email")')]);
    await audit(page);
    check('the address is confirmed', (await page.textContent('body')).includes('Email verified! Please log in.'));

    await page.fill('#email', 'jo@example.nz');
    await page.fill('#password', PASSWORD);
    await Promise.all([page.waitForURL(/\/app\//, { timeout: 60000 }), page.click('#antispam-submit')]);
    check('signed in to the application', new URL(page.url()).pathname.startsWith('/app/'), page.url());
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
