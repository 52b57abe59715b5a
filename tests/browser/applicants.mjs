// Browser test of the landlord's applicant pages on a phone (390 px): an applicant signs up on
// apply.tallowbrook.test, fills a profile with overlapping addresses (83 months, on both sides),
// uploads a passport photo and shares the profile with a landlord who has an account; the
// landlord, in a browser of their own, sees the badge, opens the applicant list (the card is new,
// then not), opens the applicant (views counted, readiness, the identity document with its views
// left) and opens the passport once. The applicant consents to credit checks; the landlord orders
// one, pays on the payment fake's page and is back on the applicant, whose report the bureau fake
// answers: shown on the page and as a PDF, and 404 to another landlord. The landlord then makes a
// reference card and mails its questionnaire, which the referee answers in a third browser; with
// proof of income added, the directly shared profile is accepted into a draft tenancy of a
// property the landlord picks. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree), TB_TEST_S3_URL_FILE.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { addProperty, applicantSignUpOverHTTP, audit, buildDir, check, cloudSession, cloudSignInOverHTTP, cloudSignUp, documentsEnv, flushRateLimits,
  freePort, launchChromium, outDir, pngFile, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

// A fake prints its base address, then serves until its stdin closes.
async function startFake(bin, args) {
  const proc = spawn(path.join(buildDir, bin), args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', resolve);
    proc.once('exit', () => reject(new Error(`${bin} did not start`)));
  });
  return { proc, url: line.trim() };
}

// The text of a PDF as poppler reads it.
function pdfText(file, bytes) {
  fs.writeFileSync(file, bytes);
  return spawnSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).stdout || '';
}

const NAME = 'Aroha Te Rangimarie Whakarongotai';  // a long name, as many are
const EMAIL = 'aroha.tekanawa1987@example.com';  // 30 characters and no hyphen to break at, as many are
const PW = 'Harbour view 7';
const LANDLORD = 'lana@example.com';
const LANDLORD_PW = 'Str0ng pass!';
const OTHER_LANDLORD = 'otto@example.com';

let cloud, centrix;
process.exit(await runBrowserTest('applicants', async ({ tmp }) => {
  const apply = `http://apply.tallowbrook.test:${cloud.port}`;
  const args = [`--unsafely-treat-insecure-origin-as-secure=${apply}`];
  const context = await launchChromium(path.join(tmp, 'applicant'), { width: 390, height: 844 }, args);
  const other = await launchChromium(path.join(tmp, 'landlord'), { width: 390, height: 844 }, args);
  try {
    const page = context.pages()[0] || await context.newPage();
    // (The forms posted without the browser: applicant.mjs walks them.)
    const landed = await applicantSignUpOverHTTP(page.context(), apply, cloud.smtp.box, { name: NAME, email: EMAIL, password: PW });
    check('the applicant\'s sign-in leads to the dashboard', landed === '/apply/dashboard', landed);

    // A profile with a job and a referee, and a passport photo.
    await page.goto(`${apply}/apply/profile`);
    await page.fill('#phone', '021 123 4567');
    await page.click('summary:has-text("Employment")');
    await page.selectOption('#employment_status', 'employed');
    await page.fill('#annual_income', '85000');
    await Promise.all([page.waitForURL(/flash=flash\.profile_updated/), page.click('#profile-form button[type=submit]')]);
    // Addresses from January 2020 to December 2026, two of them overlapping and one inside another:
    // 83 months, each counted once.
    for (const [address, start, end] of [['4 Old Road, Newtown', '2020-01-15', '2023-06-30'],
      ['9 Bay Street, Petone', '2022-03-01', '2026-12-01'], ['2 Mid Lane, Lower Hutt', '2023-01-01', '2023-05-01']]) {
      if ((await page.getAttribute('#history', 'open')) === null) await page.click('#history summary');
      await page.fill('#rh_address', address);
      await page.fill('#rh_start_date', start);
      await page.fill('#rh_end_date', end);
      await Promise.all([page.waitForURL(/rental_history_added/), page.click('button:has-text("Add address")')]);
    }
    await audit(page);
    check('the applicant sees 83 months of address history', (await page.textContent('#history')).includes('83 months'),
      (await page.textContent('#history')).slice(0, 300));
    await page.click('#references summary');
    await page.fill('#ref_name', 'Rita Referee');
    await page.selectOption('#ref_type', 'employer');
    await page.fill('#ref_email', 'rita@example.com');
    await Promise.all([page.waitForURL(/reference_added/), page.click('button:has-text("Add reference")')]);
    await page.goto(`${apply}/apply/documents`);
    const photo = path.join(tmp, 'IMG_0042.png');
    pngFile(photo, 1200, 900);
    await page.setInputFiles('#file', photo);
    await Promise.all([page.waitForURL(/doc_uploaded/), page.click('button:has-text("Upload")')]);
    // Consent to credit checks.
    await page.goto(`${apply}/apply/credit`);
    await audit(page);
    await page.check('input[name=consent_credit_check]');
    await Promise.all([page.waitForURL(/flash=flash\.consent_saved/), page.click('button:has-text("Save preferences")')]);
    await audit(page);
    check('the consent is saved', await page.isChecked('input[name=consent_credit_check]'));
    await page.goto(`${apply}/apply/shares`);
    await page.fill('#recipient_email', LANDLORD);
    await page.keyboard.press('Tab');
    await page.waitForSelector('#ll-found:not(.hidden)');
    await Promise.all([page.waitForURL(/profile_shared/), page.click('#btn-internal')]);

    // The landlord: the badge, the list, the applicant (the requests of a minute start afresh: a
    // person would have taken longer).
    await flushRateLimits(cloud.url);
    const ll = other.pages()[0] || await other.newPage();
    await cloudSignInOverHTTP(ll, cloud.url, { email: LANDLORD, password: LANDLORD_PW });
    await ll.waitForSelector('#applicant-badge:has-text("1")', { timeout: 10000 }).catch(() => {});
    check('the badge counts the new share', (await ll.textContent('#applicant-badge') || '').trim() === '1',
      await ll.textContent('#applicant-badge'));
    await ll.goto(`${cloud.url}/app/applicants`);
    await audit(ll);
    check('the card names the applicant', await ll.isVisible(`a[href^="/app/applicants/"] >> text=${NAME}`));
    const newChip = () => ll.locator('a[href^="/app/applicants/"] span:text-is("New")').count();
    check('the card is new', (await newChip()) === 1);
    check('the ID chip is green', await ll.isVisible('span[title="ID: verified"]'));
    check('the income chip is self-reported', await ll.isVisible('span[title="Income: self-reported, no document"]'));
    await ll.click('[data-open-invite]');
    check('the invite panel opens', (await ll.getAttribute('#invite-details', 'open')) !== null);
    await ll.fill('#invite-email', EMAIL.toUpperCase());
    await ll.fill('#invite-name', '');
    await ll.keyboard.press('Tab');
    await ll.waitForSelector('#email-check-result >> text=This tenant is already on TallowBrook.');
    check('the address check fills the name', (await ll.inputValue('#invite-name')) === NAME);
    await audit(ll);
    await ll.screenshot({ path: path.join(outDir, 'applicants-list.png'), fullPage: true });
    await ll.reload();
    check('the card is no longer new', (await newChip()) === 0);

    await Promise.all([ll.waitForURL(/\/app\/applicants\/[0-9a-f-]{36}$/), ll.click(`a[href^="/app/applicants/"] >> text=${NAME}`)]);
    await audit(ll);
    check('the detail counts the view', await ll.isVisible('text="Viewed 1 time"'));
    check('readiness lists what is missing', await ll.isVisible('text=Still needed: Proof of Income'));
    check('the landlord sees the same 83 months', (await ll.textContent('[data-address-months]')).includes('83 months of history'),
      await ll.textContent('[data-address-months]'));
    check('the passport has three views', await ll.isVisible('text=3 view(s) remaining'));
    const href = await ll.getAttribute('a:has-text("View")', 'href');
    const opened = await ll.request.get(`${cloud.url}${href}`, { maxRedirects: 0 });
    check('the passport opens through a counted link', opened.status() === 302, String(opened.status()));
    // The walk makes more requests a minute than the owner's limit allows a person.
    await flushRateLimits(cloud.url);
    await ll.reload();
    await audit(ll);
    check('one view is spent', await ll.isVisible('text=2 view(s) remaining'));
    check('a reload is another view', await ll.isVisible('text="Viewed 2 times"'));
    await ll.screenshot({ path: path.join(outDir, 'applicants-detail.png'), fullPage: true });

    // A credit check: ordered, paid on the payment page, the report fetched and mailed.
    const detail = ll.url();
    await flushRateLimits(cloud.url);
    await Promise.all([ll.waitForURL(/\/pay\/cs_test_1$/), ll.click('button:has-text("Order credit check")')]);
    await audit(ll);
    await Promise.all([ll.waitForURL(/flash=flash\.credit_check_ordered/), ll.click('button:has-text("Pay NZ$20.00")')]);
    await audit(ll);
    check('back on the applicant with the ordered notice', await ll.isVisible('text=Credit report ordered. We will process it shortly.'));
    const ready = await waitForMail(cloud.smtp.box, (m) => m.to.includes(LANDLORD) && /Credit report ready/.test(m.subject || m.text),
      { timeout: 30000 }).catch(() => null);
    check('the landlord is mailed that the report is ready', ready !== null);
    await ll.goto(detail);
    await audit(ll);
    check('the report is ready', await ll.isVisible('text=Credit report ready'));
    check('no second order is offered', !(await ll.isVisible('button:has-text("Order credit check")')));
    const seen = await (await fetch(`${centrix.url}/_test/requests`)).json();
    check('the bureau was asked once, for the applicant', seen.length === 1 && JSON.parse(seen[0].body).email === EMAIL,
      JSON.stringify(seen));
    // The report itself: the score, the bureau's findings and the date, on the page and as a PDF.
    const report = await ll.textContent('[data-credit-report]');
    check('the page shows the report', report.includes('Credit score') && report.includes('712') && report.includes('complete') &&
      report.includes('Report date') && report.includes('referenceId') && report.includes('keep'), report);
    const reportPath = await ll.getAttribute('[data-credit-report] a[href$="/credit-report.pdf"]', 'href');
    const reportPDF = await ll.request.get(`${cloud.url}${reportPath}`, { maxRedirects: 0 });
    const reportText = reportPDF.status() === 200 ? pdfText(path.join(tmp, 'credit-report.pdf'), await reportPDF.body()) : '';
    check('the report downloads as a PDF with the score', reportPDF.status() === 200 &&
      reportPDF.headers()['content-type'] === 'application/pdf' && reportText.includes('712') && reportText.includes(NAME),
      `${reportPDF.status()} ${reportText.slice(0, 300)}`);
    const outsider = await cloudSession(cloud.url, { email: OTHER_LANDLORD, password: LANDLORD_PW });
    for (const where of [reportPath, reportPath.replace(/\/credit-report\.pdf$/, '')]) {
      const r = await fetch(`${cloud.url}${where}`, { redirect: 'manual', headers: { Cookie: `tb_session=${outsider.session}` } });
      check(`another landlord gets 404 for ${where.replace(/[0-9a-f-]{36}/, '{id}')}`, r.status === 404, String(r.status));
    }
    // A reference check: the landlord makes an employment card and mails the questionnaire; the
    // referee answers it in a browser of their own; the card then shows the answers. The three
    // browsers share one address, so the per-address limit starts afresh here.
    await flushRateLimits(cloud.url);
    await Promise.all([ll.waitForURL(/\/reference\/new\?type=employment$/), ll.click('a:has-text("Check an employer")')]);
    await audit(ll);
    check('the new card names the applicant', (await ll.inputValue('#ref-subject_name')) === NAME);
    await ll.fill('#ref-referee_name', 'Rita Referee');
    await ll.fill('#ref-referee_email', 'rita@example.com');
    await Promise.all([ll.waitForURL(/\/app\/reference\/[0-9a-f-]{36}$/), ll.click('button:has-text("Create reference card")')]);
    await audit(ll);
    const cardURL = ll.url();
    await Promise.all([ll.waitForURL(/flash=flash\.reference_sent/), ll.click('button:has-text("Email questionnaire to referee")')]);
    check('the landlord is told the questionnaire went', await ll.isVisible('text=Questionnaire emailed to the referee.'));
    await audit(ll);
    const asked = await waitForMail(cloud.smtp.box, (m) => m.to.includes('rita@example.com') && /\/reference\/respond\//.test(m.text),
      { timeout: 60000 });
    check('the subject names the applicant', asked.subject === `Reference request - ${NAME}`, asked.subject);
    const respond = (/https:\/\/tallowbrook\.test\/reference\/respond\/[0-9a-f]{48}/.exec(asked.text) || [])[0] || '';
    check('the mail carries the referee\'s link', respond !== '', asked.text);
    const referee = await launchChromium(path.join(tmp, 'referee'), { width: 390, height: 844 }, args);
    try {
      const rp = referee.pages()[0] || await referee.newPage();
      const link = respond.replace('https://tallowbrook.test', cloud.url);
      await rp.goto(link);
      await audit(rp);
      check('the questionnaire asks six questions', (await rp.locator('textarea').count()) === 6);
      for (const area of await rp.locator('textarea').all()) await area.fill('Yes');
      await rp.fill('#q_job_title', '  Site manager ');
      await Promise.all([rp.waitForSelector('text=Your reference has been sent to the landlord.'),
        rp.click('button:has-text("Submit reference")')]);
      await audit(rp);
      await rp.goto(link);
      check('a second visit finds the answer recorded',
        await rp.isVisible('text=Thanks - a response has already been recorded for this request.'));
      check('and no form', (await rp.locator('textarea').count()) === 0);
      await audit(rp);
    } finally {
      await referee.close();
    }
    await ll.goto(cardURL);
    await audit(ll);
    check('the card shows the referee\'s answer', (await ll.inputValue('#q_job_title')) === 'Site manager');
    check('the card is marked responded', await ll.isVisible('text=Responded:'));
    check('a responded card offers no second mailing', !(await ll.isVisible('button:has-text("Email questionnaire to referee")')));
    await ll.screenshot({ path: path.join(outDir, 'applicants-reference.png'), fullPage: true });

    // The profile was shared directly, with no application: once complete, the same accept page
    // takes it into a draft tenancy of a property the landlord picks.
    await page.goto(`${apply}/apply/documents`);
    await page.selectOption('#doc_type', 'proof_income');
    await page.setInputFiles('#file', photo);
    await Promise.all([page.waitForURL(/doc_uploaded/), page.click('button:has-text("Upload")')]);
    await flushRateLimits(cloud.url);
    await addProperty(ll, cloud.url, { line1: '7 Rata Street', city: 'Wellington', postcode: '6011' });
    await ll.goto(detail);
    await audit(ll);
    check('the ready applicant with no application is offered the accept page',
      await ll.isVisible('a:has-text("Send tenancy agreement")') && !(await ll.isVisible('text=No pending application')));
    await Promise.all([ll.waitForURL(/\/accept$/), ll.click('a:has-text("Send tenancy agreement")')]);
    await audit(ll);
    check('the accept page offers the vacant property', (await ll.textContent('#property_id')).includes('7 Rata Street, Wellington (vacant)'),
      await ll.textContent('#property_id'));
    // The search by address answers on the same page, the found property to choose.
    await ll.fill('#property_search', 'rata street');
    await Promise.all([ll.waitForURL(/\/accept\?q=rata\+street$/), ll.click('button:has-text("Search")')]);
    await audit(ll);
    check('the search finds the property by its address', (await ll.textContent('#property_id')).includes('7 Rata Street, Wellington (vacant)') &&
      (await ll.inputValue('#property_search')) === 'rata street', await ll.textContent('#property_id'));
    await ll.selectOption('#property_id', { label: '7 Rata Street, Wellington (vacant)' });
    await ll.fill('#weekly_rent', '540');
    await Promise.all([ll.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}\?flash=flash\.tenancy_drafted_from_application$/),
      ll.click('button:has-text("Create draft tenancy")')]);
    await audit(ll);
    check('the direct share became a draft tenancy of the property', (await ll.textContent('main')).includes(NAME) &&
      (await ll.textContent('main')).includes('7 Rata Street'));
  } finally {
    await other.close();
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    const port = await freePort();
    const stripe = await startFake('src/stripe/fake_stripe', ['sk_test_browser', 'prod_browser', `http://localhost:${port}`]);
    defer(() => stripe.proc.stdin.end());
    centrix = await startFake('src/centrix/fake_centrix', ['centrix-browser']);
    defer(() => centrix.proc.stdin.end());
    cloud = await startCloud(tmp, { port, env: { ...documentsEnv(tmp), STRIPE_SECRET_KEY: 'sk_test_browser',
      STRIPE_API_BASE: stripe.url, STRIPE_PRICE_APPLY_VERIFIED: 'prod_browser', CENTRIX_BASE_URL: centrix.url,
      CENTRIX_API_KEY: 'centrix-browser' } });
    defer(() => cloud.stop());
    await cloudSignUp(cloud, { email: LANDLORD, fullName: 'Lana Lord', password: LANDLORD_PW });
    await cloudSignUp(cloud, { email: OTHER_LANDLORD, fullName: 'Otto Other', password: LANDLORD_PW });
  },
}));
