// Browser test of the property-manager directory on a phone (390 px): the index, a city's tab, a
// search, a firm's enquiry modal (its send button waits for the anti-spam proof) and the thanks;
// then the property-manager site's home page on its own host. The cloud is the built executable on
// SQLite with a real SMTP server on loopback; axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { audit, check, launchChromium, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

let cloud;
process.exit(await runBrowserTest('pm_directory', async ({ tmp }) => {
  const base = cloud.url;
  const pmSite = `http://pm.tallowbrook.test:${cloud.port}`;
  const context = await launchChromium(path.join(tmp, 'pm-directory-profile'), { width: 390, height: 844 },
    [`--unsafely-treat-insecure-origin-as-secure=${base},${pmSite}`]);
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${base}/property-managers`);
    await audit(page);
    check('the index heading', await page.isVisible('h1:has-text("Find a Property Manager in New Zealand")'));
    check('eight city sections', (await page.$$('main section[id]')).length === 8);

    // A city's tab.
    await Promise.all([page.waitForURL(/\/property-managers\/wellington$/), page.click('nav a:has-text("Wellington")')]);
    await audit(page);
    check('the city page heading', await page.isVisible('h1:has-text("Property Managers in Wellington")'));
    check('the tab is the current one', (await page.getAttribute('nav a[aria-current="page"]', 'href')) === '/property-managers/wellington');

    // A search: nothing imported yet, so the page says so and offers the way back.
    await page.fill('input[name="q"]', '  Kelburn  ');
    await Promise.all([page.waitForURL(/\/property-managers\/search\?q=/), page.click('form[role="search"] button')]);
    await audit(page);
    check('the search heading shows the trimmed text', await page.isVisible('h1:has-text("Property managers serving Kelburn")'));
    check('no results said', await page.isVisible('text=No property managers found for'));
    await Promise.all([page.waitForURL(/\/property-managers$/), page.click('main a:has-text("Back to directory")')]);

    // A firm's enquiry: the modal opens for that firm; its button waits for the proof of work.
    await Promise.all([page.waitForURL(/\/property-managers\/auckland$/), page.click('a:has-text("View all")')]);
    await page.click('button[data-pm-contact][data-pm-name="Harbour PM"]');
    await page.waitForSelector('#pm-contact-modal:not(.hidden)');
    check('the modal names the firm', (await page.textContent('#pm-modal-display-name')) === 'Harbour PM');
    await audit(page);
    await page.fill('#pm-ll_name', 'Jane Doe');
    await page.fill('#pm-ll_email', 'jane@example.com');
    await page.selectOption('#pm-prop_type', 'House');
    await page.waitForFunction(() => !document.getElementById('antispam-submit').disabled, null, { timeout: 60000 });
    await Promise.all([page.waitForSelector('#pm-contact-inner h2:has-text("pass your enquiry to")'), page.click('#antispam-submit')]);
    await audit(page);
    check('the thanks names the firm', (await page.textContent('#pm-contact-inner strong')) === 'Harbour PM');
    const mail = await waitForMail(cloud.smtp.box, (m) => m.subject === 'New landlord enquiry: Harbour PM (Auckland) - Jane Doe');
    check('the enquiry mail carries the landlord', mail.text.includes('jane@example.com'), mail.text);
    // A click on the overlay closes the modal.
    await page.mouse.click(5, 5);
    await page.waitForSelector('#pm-contact-modal', { state: 'hidden' });

    // The property-manager site's home page.
    await page.goto(`${pmSite}/`);
    await audit(page);
    check('the landing page heading', await page.isVisible('h1:has-text("Property management software built for the New Zealand market")'));
    check('twelve features', (await page.$$('section div.grid > div')).length >= 12);
    await page.click('button[data-target="pm-mobile-nav"]');
    check('the narrow menu opens', await page.isVisible('#pm-mobile-nav a:has-text("Log in")'));
    await page.goto(`${pmSite}/au/`);
    await audit(page);
    check('the Australian path shows the same page',
      (await page.getAttribute('link[rel="canonical"]', 'href')) === 'https://tallowbrook.test/au/');
  } finally {
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, { env: { SMTP_TEST_ADDRESS: 'ops@tallowbrook.test' } });
    defer(() => cloud.stop());
  },
}));
