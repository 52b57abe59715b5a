// Browser test of the tradesperson's job portal on a phone (390 px) at apply.tallowbrook.test: a
// landlord of the cloud, whose property is let, adds a contractor with the tradesperson's address
// (the invitation mail goes out) and assigns a maintenance request to them (the new-job mail links
// to the portal); the tradesperson opens the invitation's sign-up link, whose form holds the
// invited address fixed and asks nothing of an applicant, lands on the jobs with a menu of their
// own, sees the landlord's and the tenant's contacts on the card, starts the job, adds a photo,
// sends a quote and an invoice; the landlord (a second browser, also 390 px) accepts the quote,
// marks the invoice paid and opens it. The cloud is the built executable on SQLite with a real SMTP
// server on loopback and the S3 test server. axe-core audits every page both of them visit.
//
// Env: TB_BUILD_DIR (the build tree).
import fs from 'node:fs';
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, cloudSignInOverHTTP, cloudSignUp, documentsEnv, flushRateLimits,
  launchChromium, outDir, pngFile, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

const LANDLORD = { email: 'lana@example.com', password: 'Str0ng pass!', fullName: 'Lana Lord' };
const TRADIE = { name: 'Fixer Fred', email: 'fix@x.nz', password: 'Copper pipe 42' };
const PHONE = { width: 390, height: 844 };

const waitForPow = (page) => page.waitForFunction(() => {
  const p = document.getElementById('antispam-pow');
  return !p || p.value !== '';
}, null, { timeout: 60000 });

let cloud;
process.exit(await runBrowserTest('tradie_portal', async ({ tmp }) => {
  const apply = `http://apply.tallowbrook.test:${cloud.port}`;
  const local = (link) => link.replace('https://apply.tallowbrook.test', apply);
  const landlord = await launchChromium(path.join(tmp, 'landlord-profile'), PHONE);
  const tradie = await launchChromium(path.join(tmp, 'tradie-profile'), PHONE,
    [`--unsafely-treat-insecure-origin-as-secure=${apply}`]);
  try {
    // The landlord: a property, the contractor (with the address in another case), a job for them.
    const lpage = landlord.pages()[0] || await landlord.newPage();
    await cloudSignUp(cloud, LANDLORD);
    await cloudSignInOverHTTP(lpage, cloud.url, LANDLORD, { land: false });
    const base = cloud.url;
    await addProperty(lpage, base, { line1: '12 Main Road', city: 'Christchurch', postcode: '8011' });
    // Let to a tenant, whose contact the job card gives the tradesperson.
    await addTenant(lpage, base, { name: 'Tia Tenant', email: 'tia.tekanawahine@example.co.nz' });
    await addTenancy(lpage, base, { property: '12 Main Road, Christchurch', tenant: 'Tia Tenant', start: '2025-01-06', rent: '550' });
    await lpage.goto(`${base}/app/tradies/new`);
    await lpage.selectOption('#contact_type_select', 'Plumber');
    await lpage.fill('#full_name', TRADIE.name);
    await lpage.fill('#email', 'Fix@X.nz');
    await Promise.all([lpage.waitForURL(/flash=flash\.contact_added/), lpage.click('button[form="tradie-form"]')]);
    await lpage.goto(`${base}/app/maintenance/new`);
    await lpage.fill('#title', 'Leaking tap');
    await lpage.fill('#description', 'Kitchen tap drips');
    await lpage.selectOption('#property_id', { label: '12 Main Road, Christchurch' });
    await lpage.selectOption('#tradie_id', { index: 1 });
    await Promise.all([lpage.waitForURL(/flash=flash\.maintenance_created$/), lpage.click('button[form="maintenance-form"]')]);
    const editHref = await lpage.getAttribute('a[href$="/edit"][href^="/app/maintenance/"]', 'href');
    const notice = await waitForMail(cloud.smtp.box, (m) => m.subject === 'New maintenance job assigned to you - TallowBrook',
      { timeout: 60000 });
    check('the new-job mail goes to the contractor with the portal link',
      notice.to.toLowerCase().includes('fix@x.nz') && notice.text.includes('https://apply.tallowbrook.test/tradie/jobs'),
      notice.text.slice(0, 400));

    // The contractor was invited when the landlord saved the address: the mail's sign-up link opens
    // the tradesperson's own form, the address filled in and fixed, nothing of an applicant's
    // profile asked (the requests of a minute start afresh: a person would have taken longer).
    const invite = await waitForMail(cloud.smtp.box, (m) => m.subject === 'You have been added to a maintenance team on TallowBrook',
      { timeout: 60000 });
    const signUp = (/https:\/\/apply\.tallowbrook\.test\/tradie\/register\?token=[^\s"<>]+/.exec(invite.text) || [])[0] || '';
    check('the invitation goes to the contractor with its sign-up link', invite.to.toLowerCase().includes('fix@x.nz') &&
      signUp !== '', invite.text.slice(0, 600));
    await flushRateLimits(cloud.url);
    const page = tradie.pages()[0] || await tradie.newPage();
    await page.goto(local(signUp));
    await audit(page);
    const form = await page.textContent('main');
    check('the form is the tradesperson\'s: the invited address filled and fixed', (await page.inputValue('#email')) === TRADIE.email &&
      (await page.getAttribute('#email', 'readonly')) !== null && form.includes('Job portal for tradespeople') &&
      !form.includes('Tenant Rental Profile'), form.slice(0, 300));
    check('no applicant\'s questions', (await page.locator('#date_of_birth, [name=date_of_birth], [name=annual_income], input[type=file]').count()) === 0);
    await page.fill('#full_name', TRADIE.name);
    await page.fill('#password', TRADIE.password);
    await page.fill('#confirm_password', TRADIE.password);
    await waitForPow(page);
    await Promise.all([page.waitForURL(/\/tradie\/jobs$/, { timeout: 60000 }), page.click('#antispam-submit')]);
    await audit(page);
    const menu = await page.locator('#apply-mobile-menu').innerHTML();
    check('the tradesperson lands on the jobs with a menu of its own', menu.includes('href="/tradie/jobs"') &&
      !menu.includes('/apply/profile') && !menu.includes('/apply/credit') &&
      (await page.locator('[hx-get="/apply/completeness"]').count()) === 0, menu);
    const card = page.locator('[data-tradie-job]');
    check('the job is listed with its property and landlord', (await card.count()) === 1 &&
      (await card.textContent()).includes('Leaking tap') && (await card.textContent()).includes('12 Main Road, Christchurch') &&
      (await card.textContent()).includes('Landlord: Lana Lord') && (await card.textContent()).includes(LANDLORD.email));
    check('the card gives the tenant to arrange access with', (await page.textContent('[data-job-tenant]')).includes('Tia Tenant') &&
      (await page.textContent('[data-job-tenant]')).includes('tia.tekanawahine@example.co.nz'), await page.textContent('[data-tradie-job]'));
    // Signed in again later, the account lands on its jobs, not an applicant's dashboard.
    await page.goto(`${apply}/apply/dashboard`);
    check('the portal\'s home is the jobs', /\/tradie\/jobs$/.test(page.url()), page.url());

    // Start, a photo, a quote, an invoice.
    await flushRateLimits(cloud.url);
    await Promise.all([page.waitForURL(/flash=flash\.status_updated$/), page.click('button:has-text("Start job")')]);
    await audit(page);
    check('the job is in progress', (await page.textContent('[data-job-status]')).includes('In Progress') ||
      (await page.isVisible('button:has-text("Mark complete")')));
    const png = path.join(tmp, 'after.png');
    pngFile(png, 320, 240);
    await Promise.all([page.waitForURL(/flash=flash\.photo_uploaded$/), page.setInputFiles('input[data-tradie-photo]', png)]);
    await audit(page);
    await flushRateLimits(cloud.url);
    await page.click('summary:has-text("Submit a quote for this job")');
    await page.fill('form[data-tradie-quote] input[name="amount"]', '$1,250.5');
    await page.fill('form[data-tradie-quote] input[name="description"]', 'New cartridge and labour');
    await Promise.all([page.waitForURL(/flash=flash\.tradie_quote_submitted$/), page.click('button:has-text("Send quote")')]);
    await audit(page);
    check('the quote is confirmed', (await page.textContent('body')).includes('Quote sent.'));
    const pdf = path.join(tmp, 'invoice-7.pdf');
    fs.writeFileSync(pdf, '%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n');
    await page.click('summary:has-text("Add an invoice for this job")');
    await page.fill('form[data-tradie-invoice] input[name="amount"]', '250.00');
    await page.setInputFiles('form[data-tradie-invoice] input[name="invoice"]', pdf);
    await Promise.all([page.waitForURL(/flash=flash\.tradie_invoice_uploaded$/), page.click('button:has-text("Send invoice")')]);
    await audit(page);
    await page.screenshot({ path: path.join(outDir, 'tradie-jobs.png'), fullPage: true });

    // The landlord decides the quote, pays the invoice and opens it.
    await flushRateLimits(cloud.url);
    await lpage.goto(`${base}${editHref}`);
    await audit(lpage);
    const quotes = await lpage.textContent('[data-tradie-quotes]');
    check('the quote awaits a decision', quotes.includes('$1,250.50') && quotes.includes('Awaiting your decision') &&
      quotes.includes('from Fixer Fred'), quotes);
    check('the tradesperson\'s photo is on the request', (await lpage.locator('[data-maint-photo]').count()) === 1);
    await Promise.all([lpage.waitForURL(/flash=flash\.tradie_quote_accepted$/), lpage.click('button:has-text("Accept quote")')]);
    await audit(lpage);
    check('the quote is accepted', (await lpage.textContent('body')).includes('Quote accepted.') &&
      (await lpage.textContent('[data-tradie-quotes]')).includes('Accepted'));
    await Promise.all([lpage.waitForURL(/flash=flash\.tradie_invoice_marked_paid$/), lpage.click('button:has-text("Mark paid")')]);
    await audit(lpage);
    check('the invoice is paid', (await lpage.textContent('body')).includes('Invoice marked paid.') &&
      (await lpage.textContent('[data-tradie-invoices]')).includes('Paid'));
    const view = await lpage.getAttribute('[data-tradie-invoices] a:has-text("View")', 'href');
    const got = await lpage.evaluate(async (u) => {
      const r = await fetch(u);
      const head = new Uint8Array(await r.arrayBuffer()).slice(0, 5);
      return { status: r.status, type: r.headers.get('content-type'), disp: r.headers.get('content-disposition'),
        nosniff: r.headers.get('x-content-type-options'), head: String.fromCharCode(...head) };
    }, view);
    check('the invoice opens inline as the PDF sent', got.status === 200 && got.type === 'application/pdf' &&
      got.disp.startsWith('inline; filename="invoice-7.pdf"') && got.nosniff === 'nosniff' && got.head === '%PDF-',
      JSON.stringify(got));
  } finally {
    await tradie.close();
    await landlord.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, { env: documentsEnv(tmp) });
    defer(() => cloud.stop());
  },
}));
