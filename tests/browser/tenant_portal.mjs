// Browser test of the tenant portal on a phone (390 px) at apply.tallowbrook.test: a landlord of the
// cloud (1280 px) lets a property to a tenant, records a rent payment and asks for sign-off of a
// completed inspection; the tenant signs up with the tenant record's address, sees the tenancy card,
// writes to the landlord, opens the rent receipt, reports a leak with a photo and acknowledges the
// inspection; the landlord sees the message, the photo and the acknowledgement. The cloud is the
// built executable on SQLite with a real SMTP server on loopback and the S3 test server. axe-core audits every tenant page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, cloudSignInOverHTTP, cloudSignUp, documentsEnv, flushRateLimits, isoDaysFromNowNZ,
  launchChromium, outDir, pngFile, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

const LANDLORD = { email: 'lana@example.com', password: 'Str0ng pass!', fullName: 'Lana Lord' };
const TENANT = { name: 'Tia Tekanawahine-Whakarongotai', email: 'tia.tekanawahine@example.co.nz', password: 'Harbour view 7' };
const PROPERTY = '12 Main Street, Wellington';

const waitForPow = (page) => page.waitForFunction(() => {
  const p = document.getElementById('antispam-pow');
  return !p || p.value !== '';
}, null, { timeout: 60000 });

let cloud;
process.exit(await runBrowserTest('tenant_portal', async ({ tmp }) => {
  const apply = `http://apply.tallowbrook.test:${cloud.port}`;
  const local = (link) => link.replace('https://apply.tallowbrook.test', apply);
  const landlord = await launchChromium(path.join(tmp, 'landlord-profile'), { width: 1280, height: 900 });
  const tenant = await launchChromium(path.join(tmp, 'tenant-profile'), { width: 390, height: 844 },
    [`--unsafely-treat-insecure-origin-as-secure=${apply}`]);
  try {
    // The landlord: account, property, tenant, tenancy, a rent payment matched to it.
    const lpage = landlord.pages()[0] || await landlord.newPage();
    await cloudSignUp(cloud, LANDLORD);
    await cloudSignInOverHTTP(lpage, cloud.url, LANDLORD, { land: false });
    const base = cloud.url;
    await addProperty(lpage, base, { line1: '12 Main Street', city: 'Wellington', postcode: '6011' });
    await addTenant(lpage, base, { name: TENANT.name, email: TENANT.email });
    await addTenancy(lpage, base, { property: PROPERTY, tenant: TENANT.name, start: isoDaysFromNowNZ(-14), rent: '2500',
      frequency: 'monthly' });
    const tenancy = (await lpage.getAttribute('table tr[data-href]', 'data-href')).split('/')[3];
    await lpage.goto(`${base}/app/transactions/new`);
    await lpage.fill('#txn_date', isoDaysFromNowNZ(-1));
    await lpage.fill('#description', 'Rent from Tia');
    await lpage.fill('#amount', '2500');
    await lpage.selectOption('#txn_type', 'CREDIT');
    await lpage.selectOption('#tenancy_id', { label: `${PROPERTY} - ${TENANT.name} ($2,500/mo)` });
    await Promise.all([lpage.waitForURL(/flash=flash\.txn_added/), lpage.click('button[form="transaction-form"]')]);

    // A completed inspection with the tenant's sign-off asked for (the owner's requests of a minute
    // start afresh: a person would have taken longer).
    await flushRateLimits(cloud.url);
    await lpage.goto(`${base}/app/inspections/new?tenancy_id=${tenancy}`);
    await lpage.waitForSelector('#template-missing:not(.hidden), #template-found:not(.hidden)');
    if (await lpage.isVisible('#template-missing')) {
      await Promise.all([lpage.waitForURL(/inspection-template\?from=new/), lpage.click('#template-missing a')]);
      await Promise.all([lpage.waitForURL(/flash=flash\.inspection_template_saved&from=new/),
        lpage.click('button[form="template-form"]')]);
      await lpage.goto(`${base}/app/inspections/new?tenancy_id=${tenancy}`);
      await lpage.waitForSelector('#template-found:not(.hidden)');
    }
    await lpage.fill('#inspection_date', isoDaysFromNowNZ(10));
    await Promise.all([lpage.waitForURL(/\/inspections\?flash=flash\.inspection_created$/), lpage.click('button[form="inspection-form"]')]);
    await Promise.all([lpage.waitForURL(/\/app\/inspections\/[0-9a-f-]{36}$/), lpage.click('table tbody tr a')]);
    const inspectionURL = lpage.url();
    await flushRateLimits(cloud.url);
    const first = lpage.locator('form[data-item-form]').nth(0);
    await first.locator('[data-condition="fair"]').click();
    await first.locator('[data-save-status]:has-text("Saved")').waitFor();
    await Promise.all([lpage.waitForURL(/flash=flash\.inspection_complete$/), lpage.click('#inspection-complete-form button')]);
    await Promise.all([lpage.waitForURL(/flash=flash\.inspection_signoff_requested$/),
      lpage.click('button:has-text("Request tenant signoff")')]);

    // The tenant signs up with the address the landlord holds, confirms it and signs in.
    const page = tenant.pages()[0] || await tenant.newPage();
    await page.goto(`${apply}/apply/register`);
    await page.fill('#full_name', TENANT.name);
    await page.fill('#email', 'Tia.Tekanawahine@Example.co.nz');
    await page.fill('#password', TENANT.password);
    await page.fill('#confirm_password', TENANT.password);
    await waitForPow(page);
    await Promise.all([page.waitForSelector('text=We sent a verification link to'), page.click('#antispam-submit')]);
    const verify = await waitForMail(cloud.smtp.box, (m) => /apply\/verify-email\//.test(m.text), { timeout: 60000 });
    const link = (/https:\/\/apply\.tallowbrook\.test\/apply\/verify-email\/[0-9a-f]{64}/.exec(verify.text) || [])[0] || '';
    await page.goto(local(link));
    await Promise.all([page.waitForSelector('text=Your email has been verified!'), page.click('button:has-text("Verify my email")')]);
    await page.goto(`${apply}/apply/login`);
    await page.fill('#email', TENANT.email);
    await page.fill('#password', TENANT.password);
    await waitForPow(page);
    await Promise.all([page.waitForURL(/\/apply\/dashboard$/, { timeout: 60000 }), page.click('#antispam-submit')]);

    // The tenancy card.
    await page.goto(`${apply}/apply/my-tenancy`);
    await audit(page);
    const card = await page.textContent('main');
    check('the card names the property and the landlord', card.includes(PROPERTY) && card.includes('Managed by Lana Lord'), card.slice(0, 400));
    check('the card shows the rent a month at a time, as it was set, and the payment',
      card.includes('Rent$2,500/mo') && card.includes('Total paid$2,500.00') && card.includes('Rent from Tia') &&
      !card.includes('Weekly rent'), card.slice(0, 800));
    check('the card writes its dates as New Zealanders do', !/\b\d{4}-\d\d-\d\d\b/.test(card), card.match(/\b\d{4}-\d\d-\d\d\b/));
    check('the inspection waits for sign-off', card.includes('Signoff needed') && card.includes('Things needing your attention'));
    await page.screenshot({ path: path.join(outDir, 'tenant-my-tenancy.png'), fullPage: true });

    // A message to the landlord.
    await page.fill('textarea[name="body"]', 'The kitchen tap drips.');
    await Promise.all([page.waitForURL(/flash=flash\.message_sent$/), page.click('button:has-text("Send")')]);
    await audit(page);
    check('the message is on the card', (await page.textContent('main')).includes('The kitchen tap drips.'));
    check('the banner says it was sent', (await page.textContent('#flash-banner')).includes('Message sent'));
    const notice = await waitForMail(cloud.smtp.box, (m) => m.subject === 'New message about your tenancy', { timeout: 60000 });
    check('the landlord is told, with the inbox link', notice.to.includes(LANDLORD.email) &&
      notice.text.includes(`/app/tenancies/${tenancy}/inbox`), notice.text.slice(0, 400));

    // The receipt of the payment.
    const receipt = await page.getAttribute('a:has-text("Receipt")', 'href');
    const pdf = await page.evaluate(async (u) => {
      const r = await fetch(u);
      const head = new Uint8Array(await r.arrayBuffer()).slice(0, 5);
      return { status: r.status, type: r.headers.get('content-type'), head: String.fromCharCode(...head) };
    }, receipt);
    check('the receipt is a PDF', pdf.status === 200 && pdf.type === 'application/pdf' && pdf.head === '%PDF-',
      JSON.stringify(pdf));

    // A leak with a photo.
    await page.click('a:has-text("Report a maintenance issue")');
    await page.waitForURL(/\/apply\/maintenance$/);
    await audit(page);
    await page.selectOption('#priority', 'high');
    await page.fill('#title', 'Leaking tap');
    await page.fill('#description', 'Dripping under the kitchen sink since Monday.');
    const png = path.join(tmp, 'leak.png');
    pngFile(png, 320, 240);
    await page.setInputFiles('#photo', png);
    await Promise.all([page.waitForURL(/flash=flash\.maint_submitted$/), page.click('button:has-text("Submit request")')]);
    await audit(page);
    check('the request is sent', (await page.textContent('main')).includes('Your maintenance request has been submitted.'));
    const ownerMail = await waitForMail(cloud.smtp.box, (m) => m.subject.startsWith('[TallowBrook] Maintenance request from tenant: Leaking tap'),
      { timeout: 60000 });
    const request = ((ownerMail.raw + ownerMail.text).match(/\/app\/maintenance\/([0-9a-f-]{36})\/edit/) || [])[1];
    check('the landlord is told of the request', !!request, ownerMail.text.slice(0, 400));

    // The inspection, acknowledged from the attention box.
    await page.goto(`${apply}/apply/my-tenancy`);
    check('the card lists the request', (await page.textContent('main')).includes('Leaking tap'));
    await Promise.all([page.waitForURL(/\/apply\/inspections\/[0-9a-f-]{36}$/), page.click('section[aria-labelledby="attn-title"] a')]);
    await audit(page);
    await page.fill('#tenant_comment', 'All as I found it.');
    await Promise.all([page.waitForURL(/flash=flash\.inspection_acknowledged$/), page.click('button:has-text("Yes, I have reviewed")')]);
    await audit(page);
    check('the tenant sees the acknowledgement', (await page.textContent('body')).includes('You acknowledged this inspection at'));

    // The neighbourhood of the tenancy, from the card (no address data in this cloud: the page says
    // it could not find the address and keeps the search box).
    await page.goto(`${apply}/apply/my-tenancy`);
    await Promise.all([page.waitForURL(/\/apply\/neighbourhood\?address=/), page.click('a:has-text("View neighbourhood")')]);
    await audit(page);
    check('the explorer searched the tenancy\'s address', (await page.inputValue('#hood-address')) === PROPERTY &&
      (await page.textContent('main')).includes('We could not find that address.'));

    // The landlord: the message in the inbox, the photo on the request, the acknowledgement.
    await flushRateLimits(cloud.url);
    await lpage.goto(`${base}/app/tenancies/${tenancy}/inbox`);
    check('the landlord reads the message', (await lpage.textContent('body')).includes('The kitchen tap drips.'));
    await lpage.goto(`${base}/app/maintenance/${request}/edit`);
    const thumb = lpage.locator('[data-maint-photo] img');
    await thumb.first().waitFor();
    check('the landlord sees the photo', (await thumb.count()) === 1 &&
      await thumb.first().evaluate((i) => i.complete && i.naturalWidth > 0));
    await lpage.goto(inspectionURL);
    check('the landlord sees the acknowledgement', (await lpage.textContent('body')).includes('Tenant acknowledged'));
  } finally {
    await tenant.close();
    await landlord.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, { env: documentsEnv(tmp) });
    defer(() => cloud.stop());
  },
}));
