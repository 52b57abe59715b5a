// Browser test of one job across four people on phones (390 px) in the cloud edition: the landlord
// (its own browser) adds "12 Main Road", Riccarton, and a contractor, and hands the property's
// management to the manager Acme on the property's page; the manager creates an agent and ticks
// that property; the agent (a second browser) verifies its address, finds the property and logs a
// job on it; the landlord assigns the job to the contractor; the tradesperson (a third browser, on
// the applicant host) signs up with the contractor's address, quotes and sends an invoice of
// exactly 12 MiB (one byte more is refused); the landlord accepts the quote, then ends Acme's
// management, and the agent's page of the property answers 404 at once. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree), TB_TEST_S3_URL_FILE (the S3 test server).
import fs from 'node:fs';
import path from 'node:path';
import { addProperty, applicantSignUpOverHTTP, audit, check, cloudSignInOverHTTP, cloudSignUp, documentsEnv, flushRateLimits, launchChromium, outDir,
  runBrowserTest, startCloud, waitForMail } from './harness.mjs';

const LANDLORD = { email: 'lana@example.com', password: 'Str0ng pass!', fullName: 'Lana Lord' };
const PM = { email: 'acme@example.com', password: 'Str0ng pass!', fullName: 'Acme Property' };
const AGENT = { email: 'ana.agent@example.com', password: 'Abcdefgh12' };
const TRADIE = { name: 'Fixer Fred', email: 'fix@x.nz', password: 'Copper pipe 42' };
const ADDRESS = '12 Main Road, Riccarton, Christchurch';
const PHONE = { width: 390, height: 844 };
const INVOICE_BYTES = 12 * 1024 * 1024;

const waitForPow = (page) => page.waitForFunction(() => {
  const p = document.getElementById('antispam-pow');
  return !p || p.value !== '';
}, null, { timeout: 60000 });

// A PDF of exactly `size` bytes: a minimal document padded with a comment.
function pdfFile(file, size) {
  const head = '%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%';
  const tail = '\n%%EOF\n';
  fs.writeFileSync(file, head + 'x'.repeat(size - head.length - tail.length) + tail);
}

let cloud;
process.exit(await runBrowserTest('delegated_job', async ({ tmp }) => {
  const base = cloud.url;
  const apply = `http://apply.tallowbrook.test:${cloud.port}`;
  const landlordCtx = await launchChromium(path.join(tmp, 'landlord'), PHONE);
  const managerCtx = await launchChromium(path.join(tmp, 'manager'), PHONE);
  const agentCtx = await launchChromium(path.join(tmp, 'agent'), PHONE);
  const tradieCtx = await launchChromium(path.join(tmp, 'tradie'), PHONE, [`--unsafely-treat-insecure-origin-as-secure=${apply}`]);
  try {
    // The manager's account becomes a property manager's.
    const pm = managerCtx.pages()[0] || await managerCtx.newPage();
    pm.on('dialog', (d) => d.accept());
    await cloudSignInOverHTTP(pm, base, PM, { land: false });
    await pm.goto(`${base}/app/settings`);
    await Promise.all([pm.waitForURL(/flash=flash\.pm_converted/), pm.click('#pm-upgrade button[type=submit]')]);

    // The landlord: the property with its suburb, the contractor, and the management handed to Acme.
    const ll = landlordCtx.pages()[0] || await landlordCtx.newPage();
    ll.on('dialog', (d) => d.accept());
    await cloudSignInOverHTTP(ll, base, LANDLORD, { land: false });
    await ll.goto(`${base}/app/properties/new`);
    await ll.fill('#address_line1', '12 Main Road');
    await ll.fill('#suburb', 'Riccarton');
    await ll.fill('#city', 'Christchurch');
    await ll.fill('#postcode', '8041');
    await Promise.all([ll.waitForURL(/flash=flash\.property_created/), ll.click('#property-form button[type=submit]')]);
    const propertyID = (/\/app\/properties\/([0-9a-f-]{36})\/summary/.exec(await ll.content()) || [])[1];
    check('the property is listed', !!propertyID);
    await ll.goto(`${base}/app/tradies/new`);
    await ll.selectOption('#contact_type_select', 'Plumber');
    await ll.fill('#full_name', TRADIE.name);
    await ll.fill('#email', 'Fix@X.nz');
    await Promise.all([ll.waitForURL(/flash=flash\.contact_added/), ll.click('button[form="tradie-form"]')]);
    await audit(ll);
    await flushRateLimits(base);
    await ll.goto(`${base}/app/properties/${propertyID}/summary`);
    await audit(ll);
    await ll.fill('#pm-assign #pm_email', PM.email);
    await ll.check('#pm-assign input[name=consent_confirmed]');
    await Promise.all([ll.waitForURL(/flash=flash\.pm_assigned/), ll.click('#pm-assign button[type=submit]')]);
    check('the property names its manager', (await ll.textContent('#pm-assign')).includes(PM.email));

    // The manager: a new agent, the landlord's property ticked on its checklist.
    await flushRateLimits(base);
    await pm.goto(`${base}/app/pm/team`);
    await pm.fill('#full_name', 'Ana Agent');
    await pm.fill('#email', AGENT.email);
    await pm.fill('#password', AGENT.password);
    await Promise.all([pm.waitForURL(/\/app\/pm\/team\?flash=Agent/), pm.click('#team-add button[type=submit]')]);
    const row = pm.locator('tr[data-agent]', { hasText: AGENT.email });
    await Promise.all([pm.waitForURL(/\/assign$/), row.locator('a:has-text("Assign properties")').click()]);
    check('the checklist offers the managed property', await pm.isVisible(`label:has-text("${ADDRESS}")`));
    await pm.check(`input[name=property_id][value="${propertyID}"]`);
    await Promise.all([pm.waitForURL(/flash=Assignments/), pm.click('#assign-form button[type=submit]')]);
    check('the agent holds one property', (await row.textContent()).includes('1 property') && !(await row.textContent()).includes('1 properties'), await row.textContent());

    // The agent verifies its address, then logs a job on the property.
    const ag = agentCtx.pages()[0] || await agentCtx.newPage();
    await ag.goto(`${base}/login`);
    await ag.fill('#email', AGENT.email);
    await ag.fill('#password', AGENT.password);
    await waitForPow(ag);
    await Promise.all([ag.waitForSelector('text=Please verify your email before signing in.', { timeout: 60000 }), ag.click('#antispam-submit')]);
    await Promise.all([ag.waitForLoadState('load'), ag.click('form[action="/resend-verification"] button[type=submit]')]);
    const mail = await waitForMail(cloud.smtp.box, (m) => m.to.toLowerCase().includes(AGENT.email) && /\/verify-email\/\S+/.test(m.text));
    const token = /\/verify-email\/([^\s"<>]+)/.exec(mail.text)[1];
    await ag.goto(`${base}/verify-email/${token}`);
    await Promise.all([ag.waitForURL(/\/login/), ag.click(`form[action="/verify-email/${token}"] button[type=submit]`)]);
    await cloudSignInOverHTTP(ag, base, AGENT, { land: false });
    await flushRateLimits(base);
    await ag.goto(`${base}/app/agent/`);
    const dash = await ag.textContent('main');
    check('the dashboard shows the landlord\'s property', dash.includes(ADDRESS) && dash.includes('1 property assigned to you'), dash);
    await ag.goto(`${base}/app/agent/maintenance/new`);
    await ag.selectOption('#property_id', { label: ADDRESS });
    await ag.fill('#title', 'Leaking tap');
    await ag.selectOption('#priority', 'high');
    await Promise.all([ag.waitForURL(/flash=flash\.maintenance_created$/), ag.click('#agent-maintenance-form button[type=submit]')]);
    check('the agent\'s queue lists the job', (await ag.locator('tr[data-job]', { hasText: 'Leaking tap' }).count()) === 1);

    // The landlord finds the agent's job among its own and assigns the contractor.
    await flushRateLimits(base);
    await ll.goto(`${base}/app/maintenance`);
    await audit(ll);
    const editHref = (/\/app\/maintenance\/[0-9a-f-]{36}\/edit/.exec(await ll.content()) || [])[0];
    check('the job is the landlord\'s', !!editHref && (await ll.textContent('main')).includes('Leaking tap'));
    await ll.goto(`${base}${editHref}`);
    await ll.selectOption('#tradie_id', { index: 1 });
    await Promise.all([ll.waitForURL(/flash=flash\.maintenance_updated/), ll.click('button[form="maintenance-form"]')]);
    const notice = await waitForMail(cloud.smtp.box, (m) => m.subject === 'New maintenance job assigned to you - TallowBrook',
      { timeout: 60000 });
    check('the contractor is mailed the portal link', notice.to.toLowerCase().includes(TRADIE.email) &&
      notice.text.includes('https://apply.tallowbrook.test/tradie/jobs'), notice.text.slice(0, 400));

    // The tradesperson signs up with that address and quotes.
    await flushRateLimits(base);
    const tp = tradieCtx.pages()[0] || await tradieCtx.newPage();
    // (The forms posted without the browser: tradie_portal.mjs walks them.)
    const landed = await applicantSignUpOverHTTP(tradieCtx, apply, cloud.smtp.box, { ...TRADIE, next: '/tradie/jobs' });
    check('the tradesperson\'s sign-in leads to the jobs', landed === '/tradie/jobs', landed);
    await tp.goto(`${apply}${landed}`);
    await audit(tp);
    const card = tp.locator('[data-tradie-job]');
    check('the tradesperson sees the agent\'s job', (await card.count()) === 1 && (await card.textContent()).includes('Leaking tap') &&
      (await card.textContent()).includes('Landlord: Lana Lord'), await tp.textContent('main'));
    await flushRateLimits(base);
    await tp.click('summary:has-text("Submit a quote for this job")');
    await tp.fill('form[data-tradie-quote] input[name="amount"]', '$1,250.5');
    await tp.fill('form[data-tradie-quote] input[name="description"]', 'New cartridge and labour');
    await Promise.all([tp.waitForURL(/flash=flash\.tradie_quote_submitted$/), tp.click('button:has-text("Send quote")')]);
    await audit(tp);

    // An invoice file of exactly 12 MiB goes through the server; one byte more is refused.
    const sendInvoice = async (file, flash) => {
      await flushRateLimits(base);
      await tp.click('summary:has-text("Add an invoice for this job")');
      await tp.fill('form[data-tradie-invoice] input[name="amount"]', '1250.50');
      await tp.setInputFiles('form[data-tradie-invoice] input[name="invoice"]', file);
      await Promise.all([tp.waitForURL(flash, { timeout: 60000 }), tp.click('button:has-text("Send invoice")')]);
      await audit(tp);
    };
    const big = path.join(tmp, 'invoice-big.pdf'), full = path.join(tmp, 'invoice-12.pdf');
    pdfFile(big, INVOICE_BYTES + 1);
    pdfFile(full, INVOICE_BYTES);
    await sendInvoice(big, /flash=ERR:flash\.file_too_large$/);
    await sendInvoice(full, /flash=flash\.tradie_invoice_uploaded$/);
    await tp.screenshot({ path: path.join(outDir, 'delegated-job-tradie.png'), fullPage: true });

    // The landlord decides the quote and sees the one invoice.
    await flushRateLimits(base);
    await ll.goto(`${base}${editHref}`);
    await audit(ll);
    const quotes = await ll.textContent('[data-tradie-quotes]');
    check('the quote awaits the landlord', quotes.includes('$1,250.50') && quotes.includes('Awaiting your decision'), quotes);
    check('one invoice arrived', (await ll.locator('[data-tradie-invoices] a:has-text("View")').count()) === 1,
      await ll.textContent('[data-tradie-invoices]'));
    await Promise.all([ll.waitForURL(/flash=flash\.tradie_quote_accepted$/), ll.click('button:has-text("Accept quote")')]);
    await audit(ll);
    check('the quote is accepted', (await ll.textContent('body')).includes('Quote accepted.'));
    const view = await ll.getAttribute('[data-tradie-invoices] a:has-text("View")', 'href');
    const got = await ll.evaluate(async (u) => {
      const r = await fetch(u);
      return { status: r.status, type: r.headers.get('content-type'), size: (await r.arrayBuffer()).byteLength };
    }, view);
    check('the 12 MiB invoice comes back whole', got.status === 200 && got.type === 'application/pdf' && got.size === INVOICE_BYTES,
      JSON.stringify(got));
    await ll.screenshot({ path: path.join(outDir, 'delegated-job-landlord.png'), fullPage: true });

    // The landlord ends Acme's management: the agent's reach of the property ends at once.
    await flushRateLimits(base);
    const propertyPage = `${base}/app/agent/properties/${propertyID}`;
    check('the agent reaches the property', (await ag.request.get(propertyPage, { maxRedirects: 0 })).status() === 200);
    await ll.goto(`${base}/app/properties/${propertyID}/summary`);
    await Promise.all([ll.waitForURL(/flash=flash\.pm_revoked/), ll.click('#pm-assign form[action$="/revoke-pm"] button[type=submit]')]);
    const after = await ag.request.get(propertyPage, { maxRedirects: 0 });
    check('the agent\'s page of the property answers 404', after.status() === 404, String(after.status()));
    await ag.goto(`${base}/app/agent/`);
    await audit(ag);
    check('the agent\'s dashboard no longer lists it', !(await ag.textContent('main')).includes(ADDRESS));
  } finally {
    await tradieCtx.close();
    await agentCtx.close();
    await managerCtx.close();
    await landlordCtx.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, { env: documentsEnv(tmp) });
    defer(() => cloud.stop());
    await cloudSignUp(cloud, PM);
    await cloudSignUp(cloud, LANDLORD);
  },
}));
