// Browser test of the shared demo account on a phone (390 px): the operator seeds it from the
// console's Tools panel (the button names the demo's sign-in address); a visitor asks for a demo on
// the Xero page, opens the mailed link, presses its button, browses the seeded dashboard and lists,
// tries to add a property and reads the read-only refusal. The cloud is the built executable on
// SQLite with a real SMTP server on loopback. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { audit, check, flushRateLimits, launchChromium, operatorSignIn, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

const PHONE = { width: 390, height: 844 };
const OPERATOR = 'ops@example.test';
const OPERATOR_PW = 'Console pass 9';
const DEMO = 'demo@example.nz';

let cloud;
process.exit(await runBrowserTest('demo_account', async ({ tmp }) => {
  const base = cloud.url;
  const local = (link) => link.replace('https://tallowbrook.test', base);

  // The operator seeds the demo account.
  const ops = await launchChromium(path.join(tmp, 'operator-profile'), PHONE);
  try {
    const page = ops.pages()[0] || await ops.newPage();
    await operatorSignIn(page, base, OPERATOR, OPERATOR_PW);
    await audit(page);
    const button = page.locator('form[action="/overlord/seed-demo"] button');
    check('the Tools button names the demo address', (await button.textContent()).includes(`Seed / reset demo account (${DEMO})`),
      await button.textContent());
    let asked = '';
    page.once('dialog', (d) => { asked = d.message(); d.accept(); });
    await Promise.all([page.waitForURL(/\/overlord\/\?flash=/), button.click()]);
    check('the seed asks first', asked === 'Re-seed demo account? This deletes all existing demo data and recreates it.', asked);
    check('the seed reports success', (await page.textContent('body')).includes(`Demo account seeded (${DEMO})`));
    await audit(page);
  } finally {
    await ops.close();
  }

  // A visitor asks for a demo and opens it. The test cloud answers plain HTTP; the anti-spam
  // script's hashing needs a secure context.
  await flushRateLimits(base);
  const context = await launchChromium(path.join(tmp, 'visitor-profile'), PHONE,
    [`--unsafely-treat-insecure-origin-as-secure=${base}`]);
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${base}/integrations/xero`);
    await audit(page);
    await page.fill('#xero-acct-email', 'accountant@example.nz');
    await page.waitForFunction(() => !document.getElementById('antispam-submit').disabled, null, { timeout: 60000 });
    await Promise.all([page.waitForSelector('h1:has-text("Check your inbox")'), page.click('#antispam-submit')]);
    await audit(page);
    const mail = await waitForMail(cloud.smtp.box, (m) => m.subject === 'Your TallowBrook demo link', { timeout: 60000 });
    const link = (/https:\/\/tallowbrook\.test\/demo\/start\/[A-Za-z0-9_.-]+/.exec(mail.text) || [])[0] || '';
    check('the mail carries the demo link', link !== '', mail.text);

    await page.goto(local(link));
    await audit(page);
    await Promise.all([page.waitForURL(/\/app\/$/), page.click('main button:has-text("Open the demo")')]);
    await audit(page);
    const dash = await page.textContent('main');
    check('the dashboard shows the arrears', dash.includes('Arrears: $1,560'), dash);

    await page.goto(`${base}/app/properties`);
    await audit(page);
    const props = await page.textContent('main');
    for (const street of ['12 Demonstration Road', '4/27 Sample Terrace', '88 Fictional Avenue']) {
      check(`the properties list shows ${street}`, props.includes(street));
    }
    await page.goto(`${base}/app/tenancies`);
    await audit(page);
    check('the tenancies list shows a tenant', (await page.textContent('main')).includes('Dana Exampleby'));

    // A write: the form opens, its post is refused with the read-only message.
    await page.goto(`${base}/app/properties/new`);
    await audit(page);
    await page.fill('#address_line1', '1 Visitor Lane');
    await page.fill('#city', 'Nelson');
    await page.fill('#postcode', '7010');
    await Promise.all([page.waitForURL(/flashErr=flash\.demo_read_only/), page.click('#property-form button[type=submit]')]);
    await audit(page);
    check('the refusal is shown', (await page.textContent('body'))
      .includes('This is a read-only demo. Create a free account to make changes of your own.'));
    await page.goto(`${base}/app/properties`);
    check('nothing was added', !(await page.textContent('main')).includes('1 Visitor Lane'));
  } finally {
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, { env: { OVERLORD_SEED_EMAIL: OPERATOR, OVERLORD_SEED_PASSWORD: OPERATOR_PW, DEMO_EMAIL: DEMO } });
    defer(() => cloud.stop());
  },
}));
