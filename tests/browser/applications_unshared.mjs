// Browser test of an application from an applicant who never shared a profile, on a phone (390 px)
// in the cloud edition: the applicant signs up on apply.tallowbrook.test and applies generally to a
// landlord by the landlord's address, sharing nothing; the landlord finds the application on the
// applicant list, opens it (what the applicant sent, and a way to ask for the profile), marks it
// under review (the applicant is mailed) and turns it into a draft tenancy of a property the
// landlord picks. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, applicantSignUpOverHTTP, audit, check, cloudSignInOverHTTP, cloudSignUp, flushRateLimits, launchChromium,
  outDir, runBrowserTest, startCloud, waitForMail } from './harness.mjs';

const NAME = 'Mere Applicant';
const EMAIL = 'mere@example.com';
const PW = 'Harbour view 7';
const LANDLORD = 'lana@example.com';
const LANDLORD_PW = 'Str0ng pass!';

let cloud;
process.exit(await runBrowserTest('applications_unshared', async ({ tmp }) => {
  const apply = `http://apply.tallowbrook.test:${cloud.port}`;
  const args = [`--unsafely-treat-insecure-origin-as-secure=${apply}`];
  const viewport = { width: 390, height: 844 };
  const landlord = await launchChromium(path.join(tmp, 'landlord'), viewport, args);
  const applicant = await launchChromium(path.join(tmp, 'applicant'), viewport, args);
  try {
    const ll = landlord.pages()[0] || await landlord.newPage();
    await cloudSignInOverHTTP(ll, cloud.url, { email: LANDLORD, password: LANDLORD_PW }, { land: false });
    await addProperty(ll, cloud.url, { line1: '8 Harbour View', city: 'Auckland', postcode: '1011' });

    // The applicant applies by the landlord's address and shares nothing.
    await flushRateLimits(cloud.url);
    const page = applicant.pages()[0] || await applicant.newPage();
    // (The forms posted without the browser: applicant.mjs walks them.)
    await applicantSignUpOverHTTP(page.context(), apply, cloud.smtp.box, { name: NAME, email: EMAIL, password: PW });
    await page.goto(`${apply}/apply/applications`);
    await page.fill('#landlord_email', LANDLORD);
    await page.fill('#app_notes', 'Two of us, no pets, from March.');
    await audit(page);
    await Promise.all([page.waitForURL(/flash=flash\.app_submitted/), page.click('button:has-text("Submit application")')]);
    check('the general application is pending', (await page.locator('[data-application] >> text=Pending').count()) === 1);
    await page.goto(`${apply}/apply/shares`);
    await audit(page);

    // The landlord finds it on the applicant list, though no profile was shared.
    await flushRateLimits(cloud.url);
    await ll.goto(`${cloud.url}/app/applicants`);
    await audit(ll);
    const card = ll.locator('[data-unshared-application]', { hasText: NAME });
    check('the application is on the applicant list', (await card.count()) === 1 &&
      (await card.textContent()).includes('General application') && (await card.textContent()).includes('Pending'),
    await ll.textContent('main'));
    await ll.screenshot({ path: path.join(outDir, 'applications-unshared-list.png'), fullPage: true });
    await Promise.all([ll.waitForURL(/\/app\/applicants\/[0-9a-f-]{36}$/), card.click()]);
    await audit(ll);
    const main = await ll.textContent('main');
    check('its page shows what the applicant sent and asks for the profile', main.includes(NAME) && main.includes(EMAIL) &&
      main.includes('Two of us, no pets, from March.') && main.includes('without sharing their TallowBrook Apply profile') &&
      (await ll.locator('button:has-text("Ask them to share their profile")').count()) === 1, main.slice(0, 600));
    check('the applicant can be answered by e-mail', (await ll.getAttribute('a:has-text("Reply by email")', 'href')) === `mailto:${EMAIL}`);

    // Answered: marked under review, and the applicant is told.
    const application = ll.locator('[data-application-card]', { hasText: 'General application' });
    await Promise.all([ll.waitForURL(/flash=flash\.application_marked_reviewing/), application.locator('button:has-text("Mark Reviewing")').click()]);
    await audit(ll);
    check('the application is under review', await ll.isVisible('[data-application-card] >> text=Reviewing'));
    const told = await waitForMail(cloud.smtp.box, (m) => m.to.includes(EMAIL) && m.subject.startsWith('Update on your rental application'));
    check('the applicant is mailed the review', told.plain.includes('under review'), told.plain.slice(0, 300));

    // Accepted into a draft tenancy of the property the landlord picks.
    await flushRateLimits(cloud.url);
    await Promise.all([ll.waitForURL(/\/accept\?application_id=[0-9a-f-]{36}$/), application.locator('a:has-text("Accept & create tenancy")').click()]);
    await audit(ll);
    await ll.selectOption('#property_id', { label: '8 Harbour View, Auckland (vacant)' });
    await ll.fill('#weekly_rent', '590');
    await Promise.all([ll.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}\?flash=flash\.tenancy_drafted_from_application$/),
      ll.click('button:has-text("Create draft tenancy")')]);
    await audit(ll);
    const tenancy = await ll.textContent('main');
    check('the application became a draft tenancy of the picked property', tenancy.includes('8 Harbour View') && tenancy.includes(NAME),
      tenancy.slice(0, 400));
    await ll.goto(`${cloud.url}/app/applicants`);
    check('the list shows it approved', (await ll.locator('[data-unshared-application]', { hasText: NAME }).textContent()).includes('Approved'));
  } finally {
    await applicant.close();
    await landlord.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp);
    defer(() => cloud.stop());
    await cloudSignUp(cloud, { email: LANDLORD, fullName: 'Lana Lord', password: LANDLORD_PW });
  },
}));
