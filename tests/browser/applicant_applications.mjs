// Browser test of an applicant applying on a phone (390 px): a property manager lists a property
// and schedules an open home; an applicant signs up on apply.tallowbrook.test, follows the apply
// link of the listing's public page and confirms it (one pending application), withdraws it,
// applies again through the applications form (the landlord's listings looked up by address),
// names a co-applicant, files a general application too, registers for the open home, cancels and
// registers again. The landlord's bell shows the application, and the landlord accepts it into a
// draft tenancy starting next January; "Draft & send" pressed twice makes one agreement, whose
// e-sign form names the tenant and whose PDF, as the tenant downloads it, states the rent agreed.
// The general application becomes a draft tenancy of the vacant property the landlord picks.
// axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { applicantSignUpOverHTTP, addProperty, audit, check, cloudSignInOverHTTP, cloudSignUp, documentsEnv, flushRateLimits, launchChromium, outDir,
  runBrowserTest, startCloud, waitForMail } from './harness.mjs';

// The text of a PDF as poppler reads it.
function pdfText(file, bytes) {
  fs.writeFileSync(file, bytes);
  return spawnSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).stdout || '';
}

const NAME = 'Aroha Tenant';
const EMAIL = 'aroha@example.com';
const PW = 'Harbour view 7';
const LANDLORD = 'lana@example.com';
const LANDLORD_PW = 'Str0ng pass!';

let cloud;
process.exit(await runBrowserTest('applicant_applications', async ({ tmp }) => {
  const apply = `http://apply.tallowbrook.test:${cloud.port}`;
  const board = `http://listings.tallowbrook.test:${cloud.port}`;
  const local = (link) => link.replace('https://apply.tallowbrook.test', apply);
  const args = [`--unsafely-treat-insecure-origin-as-secure=${apply},${board}`];
  const viewport = { width: 390, height: 844 };
  const landlord = await launchChromium(path.join(tmp, 'landlord'), viewport, args);
  const applicant = await launchChromium(path.join(tmp, 'applicant'), viewport, args);
  try {
    // The landlord, a property manager, lists a property.
    const ll = landlord.pages()[0] || await landlord.newPage();
    ll.on('dialog', (d) => d.accept());
    await cloudSignInOverHTTP(ll, cloud.url, { email: LANDLORD, password: LANDLORD_PW }, { land: false });
    await ll.goto(`${cloud.url}/app/settings`);
    await Promise.all([ll.waitForURL(/flash=flash\.pm_converted/), ll.click('#pm-upgrade button[type=submit]')]);
    await ll.goto(`${cloud.url}/app/pm/contacts/new`);
    await ll.fill('#name', 'Smith, J');
    await ll.fill('#email', 'smith@example.com');
    await Promise.all([ll.waitForURL(/flash=flash\.contact_added$/), ll.click('main form button[type=submit]')]);
    await addProperty(ll, cloud.url, { line1: '12 Queen St', city: 'Auckland', postcode: '1010' });
    await Promise.all([ll.waitForURL(/\/summary$/), ll.click('#properties-cards a[href$="/summary"] >> nth=0')]);
    const queenSummary = ll.url();
    await ll.selectOption('#contact_id', { label: 'Smith, J' });
    await Promise.all([ll.waitForURL(/flash=flash\.contact_assigned$/), ll.click('#pm-management form button[type=submit] >> nth=0')]);
    await ll.selectOption('#listing_status', 'listed');
    await ll.fill('#listing_asking_rent_cents', '650');
    // Available from 1 February next year: the accept form starts the tenancy then.
    const availableFrom = `${new Date().getUTCFullYear() + 1}-02-01`;
    await ll.fill('#listing_available_date', availableFrom);
    await Promise.all([ll.waitForURL(/flash=flash\.listing_listed$/),
      ll.click('#pm-management form[action$="/listing"] button[type=submit]')]);

    // A second property, vacant, for a general application.
    await addProperty(ll, cloud.url, { line1: '8 Harbour View', city: 'Auckland', postcode: '1011' });

    // An open home next year in the diary.
    await flushRateLimits(cloud.url);
    await ll.goto(`${cloud.url}/app/pm/viewings/new`);
    await ll.selectOption('#v-property', { label: '12 Queen St, Auckland' });
    await ll.selectOption('#v-type', 'open_home');
    const year = new Date().getUTCFullYear() + 1;
    await ll.fill('#v-when', `${year}-03-14T10:00`);
    await Promise.all([ll.waitForURL(/\/app\/pm\/viewings\/[0-9a-f-]{36}\?flash=/), ll.click('main form button[type=submit]')]);

    // The applicant signs up, confirms the address and signs in (one client address for both browsers).
    await flushRateLimits(cloud.url);
    const page = applicant.pages()[0] || await applicant.newPage();
    page.on('dialog', (d) => d.accept());
    // (The forms posted without the browser: applicant.mjs walks them.)
    const landed = await applicantSignUpOverHTTP(page.context(), apply, cloud.smtp.box, { name: NAME, email: EMAIL, password: PW });
    check('the applicant\'s sign-in leads to the dashboard', landed === '/apply/dashboard', landed);

    // The listing's apply link, from its public page: a confirmation, nothing filed until it is pressed.
    await page.goto(`${board}/rent/12-queen-st-auckland`);
    await audit(page);
    const applyHref = await page.getAttribute('a[href*="/apply/l/"]', 'href');
    check('the listing page links the apply page', /\/apply\/l\/[a-z0-9-]+$/.test(applyHref || ''), applyHref);
    await page.goto(local(applyHref.replace(/^https:\/\/apply\.[^/]+/, 'https://apply.tallowbrook.test')));
    await page.waitForSelector('[data-listing-offer]');
    await audit(page);
    check('the confirmation names the listing', await page.isVisible('text=Apply for 12 Queen St, Auckland'));
    await page.goto(`${apply}/apply/applications`);
    check('following the link filed nothing', (await page.locator('[data-application]').count()) === 0);
    await page.goBack();
    await Promise.all([page.waitForURL(/flash=flash\.listing_applied/), page.click('button:has-text("Apply and share my profile")')]);
    await audit(page);
    check('one pending application for the listing', (await page.locator('[data-application]').count()) === 1 &&
      await page.isVisible('[data-application] >> text=Pending') && await page.isVisible('text=12 Queen St, Auckland'));

    await flushRateLimits(cloud.url);
    // Withdraw it (the browser asks first), then apply through the form with the looked-up listing.
    await Promise.all([page.waitForURL(/flash=flash\.app_withdrawn/), page.click('button:has-text("Withdraw")')]);
    check('the application is withdrawn', await page.isVisible('[data-application] >> text=Withdrawn'));
    await page.fill('#landlord_email', ` ${LANDLORD.toUpperCase()}`);
    await page.waitForSelector('#property-picker:not(.hidden)', { timeout: 10000 });
    await page.selectOption('#property_id', { label: '12 Queen St, Auckland' });
    await page.fill('#app_notes', 'We would love to view it.');
    await audit(page);
    await Promise.all([page.waitForURL(/flash=flash\.app_submitted/), page.click('button:has-text("Submit application")')]);
    await audit(page);
    check('the new application is pending', (await page.locator('[data-application] >> text=Pending').count()) === 1);
    await page.click('summary:has-text("Add a co-applicant")');
    await page.fill('input[name=full_name]', 'Kim Lee');
    await page.fill('input[name=relationship]', 'partner');
    await Promise.all([page.waitForURL(/flash=flash\.coapplicant_added/), page.click('button:text-is("Add")')]);
    check('the co-applicant is listed', await page.isVisible('text=Kim Lee · partner'));
    await audit(page);
    await page.screenshot({ path: path.join(outDir, 'applicant-applications.png'), fullPage: true });

    await flushRateLimits(cloud.url);
    // The same listing again: refused, in red.
    await page.fill('#landlord_email', LANDLORD);
    await page.waitForSelector('#property-picker:not(.hidden)', { timeout: 10000 });
    await page.selectOption('#property_id', { label: '12 Queen St, Auckland' });
    await Promise.all([page.waitForURL(/flash=ERR:flash\.duplicate_application/), page.click('button:has-text("Submit application")')]);
    check('the duplicate is refused in red', await page.isVisible('#flash-banner.bg-red-50 >> text=You already have an active application'));
    await audit(page);

    // A general application: the landlord's address and no listing picked.
    await page.fill('#landlord_email', LANDLORD);
    await page.waitForSelector('#property-picker:not(.hidden)', { timeout: 10000 });
    await page.fill('#app_notes', 'Any of your places would suit us.');
    await Promise.all([page.waitForURL(/flash=flash\.app_submitted/), page.click('button:has-text("Submit application")')]);
    check('the general application is pending too', (await page.locator('[data-application] >> text=Pending').count()) === 2);

    // The open home of the property applied for: registered, cancelled, registered again.
    await page.goto(`${apply}/apply/viewings`);
    await audit(page);
    check('the open home is listed', await page.isVisible(`[data-viewing] >> text=14 Mar ${year}, 10:00`));
    await Promise.all([page.waitForURL(/flash=flash\.viewing_registered/), page.click('button:has-text("Register to attend")')]);
    await audit(page);
    check('the applicant is registered', await page.isVisible('[data-viewing] >> text=You are registered'));
    await Promise.all([page.waitForURL(/flash=flash\.viewing_cancelled/), page.click('[data-viewing] button:has-text("Cancel")')]);
    await Promise.all([page.waitForURL(/flash=flash\.viewing_registered/), page.click('button:has-text("Register to attend")')]);
    check('registering again after a cancellation counts', await page.isVisible('[data-viewing] >> text=You are registered'));

    // The landlord is told.
    await flushRateLimits(cloud.url);
    await ll.goto(`${cloud.url}/app/`);
    const bell = ll.locator('.notif-root:visible').first();
    await bell.locator('button.notif-bell').click();
    const told = await bell.locator('.notif-panel li', { hasText: `New application from ${NAME}` }).first()
      .waitFor({ timeout: 10000 }).then(() => true, () => false);
    await audit(ll);
    check('the landlord has the notification', told);

    // The landlord takes the applicant: the pending application becomes a draft tenancy.
    await ll.goto(`${cloud.url}/app/applicants`);
    await audit(ll);
    await Promise.all([ll.waitForURL(/\/app\/applicants\/[0-9a-f-]{36}$/), ll.click(`a[href^="/app/applicants/"] >> text=${NAME}`)]);
    await audit(ll);
    const applicantPage = ll.url();
    const queenSt = ll.locator('[data-application-card]', { hasText: '12 Queen St, Auckland' }).filter({ hasText: 'Pending' });
    await Promise.all([ll.waitForURL(/\/accept\?application_id=[0-9a-f-]{36}$/), queenSt.locator('a:has-text("Accept & create tenancy")').click()]);
    await audit(ll);
    check('the accept page asks the weekly rent of the listing', (await ll.inputValue('#weekly_rent')) === '650',
      await ll.inputValue('#weekly_rent'));
    check('and starts on the day the listing is available', (await ll.inputValue('#start_date')) === availableFrom,
      await ll.inputValue('#start_date'));
    // The tenancy starts in January next year: the agreement is drafted long before.
    await ll.fill('#start_date', `${year}-01-15`);
    await Promise.all([ll.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}\?flash=flash\.tenancy_drafted_from_application$/),
      ll.click('button:has-text("Create draft tenancy")')]);
    await audit(ll);
    check('the draft tenancy names the applicant', await ll.isVisible(`text=${NAME}`));

    // "Draft & send" pressed twice in a hurry: one agreement, and its e-sign form names the tenant.
    await flushRateLimits(cloud.url);
    // The second press cancels the first press's navigation: that one's abort is waited past.
    const esignForm = /\/app\/documents\/[0-9a-f-]{36}\/esign$/;
    await Promise.all([ll.waitForURL(esignForm).catch((e) => {
      if (!String(e).includes('ERR_ABORTED')) throw e;
      return ll.waitForURL(esignForm);
    }), ll.dblclick('button:has-text("Draft & send tenancy agreement")')]);
    await audit(ll);
    check('the e-sign form names the tenant', (await ll.inputValue('#tenant_name')) === NAME &&
      (await ll.inputValue('#tenant_email')) === EMAIL, `${await ll.inputValue('#tenant_name')} ${await ll.inputValue('#tenant_email')}`);
    const esignURL = ll.url();
    await ll.goto(`${cloud.url}/app/documents`);
    await audit(ll);
    const shownAgreements = await ll.locator('text=tenancy-agreement.pdf').evaluateAll((els) => els.filter((e) => e.offsetParent !== null).length);
    check('the double click made one agreement', shownAgreements === 1, String(shownAgreements));
    await ll.goto(esignURL);
    await ll.check('input[name=consent]');
    await Promise.all([ll.waitForURL(/\/app\/esign\/[0-9a-f-]{36}\?flash=/), ll.click('button:has-text("Sign & Send Invitation")')]);
    await audit(ll);
    const invite = await waitForMail(cloud.smtp.box, (m) => m.to.includes(EMAIL) && /\/esign\/[0-9a-f]{64}/.test(m.text),
      { timeout: 60000 });
    const token = /\/esign\/([0-9a-f]{64})/.exec(invite.text)[1];
    const agreement = await fetch(`${cloud.url}/esign/${token}/download`);
    const agreementText = agreement.ok ? pdfText(path.join(tmp, 'agreement.pdf'), Buffer.from(await agreement.arrayBuffer())) : '';
    check('the tenant\'s agreement states the rent agreed, in its period', agreementText.includes('$650 per week') &&
      agreementText.includes('In advance, weekly') && agreementText.includes(`15 January ${year}`) && !agreementText.includes('$0 per week'),
      `${agreement.status} ${agreementText.slice(0, 800)}`);

    // The general application becomes a draft tenancy of the property the landlord picks, the
    // vacant one first.
    await flushRateLimits(cloud.url);
    await ll.goto(applicantPage);
    const general = ll.locator('[data-application-card]', { hasText: 'General application' });
    await Promise.all([ll.waitForURL(/\/accept\?application_id=[0-9a-f-]{36}$/), general.locator('a:has-text("Accept & create tenancy")').click()]);
    await audit(ll);
    const options = await ll.locator('#property_id option').allTextContents();
    check('the general application\'s page offers the vacant property first',
      options[1] === '8 Harbour View, Auckland (vacant)' && options[2] === '12 Queen St, Auckland (has a tenancy)', options.join(' | '));
    await ll.selectOption('#property_id', { label: '8 Harbour View, Auckland (vacant)' });
    await ll.fill('#weekly_rent', '590');
    await Promise.all([ll.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}\?flash=flash\.tenancy_drafted_from_application$/),
      ll.click('button:has-text("Create draft tenancy")')]);
    await audit(ll);
    check('the general application became a draft tenancy of the picked property',
      (await ll.textContent('main')).includes('8 Harbour View') && (await ll.textContent('main')).includes(NAME));

    // Queen St is let: its apply link, saved while it was listed, says so and offers the listings.
    await flushRateLimits(cloud.url);
    await ll.goto(queenSummary);
    await ll.selectOption('#listing_status', 'leased');
    await Promise.all([ll.waitForURL(/flash=/), ll.click('#pm-management form[action$="/listing"] button[type=submit]')]);
    const letPage = await page.goto(local(applyHref.replace(/^https:\/\/apply\.[^/]+/, 'https://apply.tallowbrook.test')));
    await audit(page);
    check('the let listing\'s apply link answers a page, not 404', letPage.status() === 200, String(letPage.status()));
    check('which says it has been let', (await page.textContent('h1')).includes('This property has been let') &&
      (await page.textContent('main')).includes('12 Queen St, Auckland has been let'));
    check('and offers the listings', await page.isVisible('main a[href="https://listings.tallowbrook.test/"]'));
  } finally {
    await applicant.close();
    await landlord.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, { env: documentsEnv(tmp) });
    defer(() => cloud.stop());
    await cloudSignUp(cloud, { email: LANDLORD, fullName: 'Lana Lord', password: LANDLORD_PW });
  },
}));
