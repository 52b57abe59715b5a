// Browser test of the help centre's pages in the cloud edition on a phone-sized screen (390 px):
// the help page's tabs, search and guide links, a request posted on the feature board and voted for, a message sent from the support page (its
// mail reaches the support mailbox), a bug report with its screenshot from the shell's dialog, and
// the chooser between the law of a Queensland and a New Zealand property.
// The account is made through the owner API; axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { audit, check, cloudSignInOverHTTP, cloudSignUp, launchChromium, outDir, runBrowserTest, startCloud, waitForMail }
  from './harness.mjs';

const PHONE = { width: 390, height: 844 };
const EMAIL = 'mere@example.nz';
const PASSWORD = 'Harakeke flax 7';

function sql(dbPath, query) {
  const r = spawnSync('/usr/bin/python3',
    ['-c', 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])', dbPath, query],
    { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.trim();
}

let cloud;
process.exit(await runBrowserTest('help_centre', async ({ tmp }) => {
  await cloudSignUp(cloud, { email: EMAIL, password: PASSWORD, fullName: 'Mere Tane' });
  const context = await launchChromium(path.join(tmp, 'owner-profile'), PHONE);
  try {
    const page = context.pages()[0] || await context.newPage();
    await cloudSignInOverHTTP(page, cloud.url, { email: EMAIL, password: PASSWORD }, { land: false });

    // The help page opens on Features: 22 cards for a New Zealand landlord, and the NZ Resources tab.
    await page.goto(`${cloud.url}/app/help`);
    check('the help page opens on Features', await page.isVisible('#panel-features') && !(await page.isVisible('#panel-howto')));
    check('22 feature cards', await page.locator('#help-sections [id^="section-"]').count() === 22);
    check('the NZ Resources tab is offered', await page.locator('#tab-resources').count() === 1);
    await audit(page);
    await page.screenshot({ path: path.join(outDir, 'help-centre-features.png') });

    // How To: 36 guides; the search matches whole text without regard to case or surrounding blanks.
    await page.click('#tab-howto');
    check('How To sets #howto', new URL(page.url()).hash === '#howto');
    const guides = page.locator('.howto-section');
    const shownGuides = () => page.locator('.howto-section:visible').count();
    check('36 guides, first and last in place', await guides.count() === 36 && await shownGuides() === 36 &&
      await guides.first().getAttribute('id') === 'howto-first-steps' &&
      await guides.last().getAttribute('id') === 'howto-mobile-howto');
    await audit(page);
    await page.fill('#howto-search', 'rent');
    const rent = await shownGuides();
    await page.fill('#howto-search', 'RENT');
    check('"RENT" filters as "rent"', rent > 0 && rent < 36 && await shownGuides() === rent, `${rent}`);
    await page.fill('#howto-search', 'bank');
    const bank = await shownGuides();
    await page.fill('#howto-search', '  bank  ');
    check('surrounding blanks do not count', bank > 0 && await shownGuides() === bank);
    // A phrase found only inside a closed guide's steps still finds that guide, closed.
    await page.fill('#howto-search', 'fair wear and tear is not damage');
    check('step text is searched', await shownGuides() === 1 && await page.isVisible('#howto-move-out-checklist') &&
      !(await page.locator('#howto-move-out-checklist').evaluate((d) => d.open)));
    await page.fill('#howto-search', 'zzqx nothing like this');
    check('no match shows the message', await shownGuides() === 0 &&
      (await page.textContent('#howto-empty')).includes('No guides match your search. Try a different keyword.') &&
      await page.isVisible('#howto-empty'));
    await audit(page);
    await page.fill('#howto-search', '');
    check('clearing shows every guide', await shownGuides() === 36 && !(await page.isVisible('#howto-empty')));
    await page.click('#howto-move-out-checklist summary');
    check('a guide opens in place', await page.isVisible('#howto-move-out-checklist ol li >> nth=10'));
    await audit(page);
    await page.locator('#howto-move-out-checklist').scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(outDir, 'help-centre-howto.png') });

    // NZ Resources: four groups of outside links.
    await page.click('#tab-resources');
    check('NZ Resources sets #resources', new URL(page.url()).hash === '#resources');
    check('four resource groups', await page.locator('#panel-resources .nz-group:visible').count() === 4);
    await page.click('#panel-resources .nz-group >> nth=0 >> summary');
    check('outside links open in a new tab', await page.locator('#panel-resources a[target="_blank"]:visible').count() === 7);
    await audit(page);

    // A guide named by the address opens on the How To tab; Features then drops the query.
    await page.goto(`${cloud.url}/app/help?from=bond-lodgement#howto`);
    check('?from= with #howto opens that guide', await page.isVisible('#panel-howto') &&
      await page.locator('#howto-bond-lodgement').evaluate((d) => d.open));
    let top = -1;
    for (let i = 0; i < 40 && Math.abs(top) > 2; i++) {
      await page.waitForTimeout(100);
      top = await page.locator('#howto-bond-lodgement').evaluate((d) => Math.round(d.getBoundingClientRect().top));
    }
    check('and scrolls it to the top', Math.abs(top) <= 2, `${top}`);
    await audit(page);
    await page.click('#tab-features');
    check('Features leaves the bare address', page.url() === `${cloud.url}/app/help`, page.url());
    await page.click('#tab-howto');
    check('How To then sets #howto', page.url() === `${cloud.url}/app/help#howto`, page.url());
    await page.goto(`${cloud.url}/app/help?from=bond-lodgement`);
    check('?from= without #howto stays on Features', await page.isVisible('#panel-features') &&
      !(await page.locator('#howto-bond-lodgement').evaluate((d) => d.open)));

    // The arrears guide: five steps for a New Zealand landlord.
    await page.goto(`${cloud.url}/app/arrears-guide`);
    check('the arrears guide shows five steps', await page.locator('.arrears-step').count() === 5);
    await audit(page);

    // The feature board: post a request through the form, then vote for it.
    await page.goto(`${cloud.url}/app/feedback`);
    check('an empty board says so', (await page.textContent('main')).includes('No feature requests yet.'));
    await audit(page);
    await page.click('text=+ Submit request');
    check('the request form opens', await page.isVisible('#title'));
    await page.fill('#title', 'Parse bank statements');
    await page.fill('#description', 'Read the PDF statements my bank sends.');
    await audit(page);
    await Promise.all([page.waitForURL(/flash=flash\.feature_request_submitted/),
      page.click('#new-request button[type="submit"]')]);
    const row = page.locator('[id^="fr-"]');
    check('the request is listed, not held back', await row.count() === 1 &&
      (await row.textContent()).includes('Parse bank statements') && !(await row.textContent()).includes('Awaiting review'),
      await row.textContent());
    check('the banner confirms', (await page.textContent('#flash-banner')).includes('Feature request submitted'));
    await audit(page);
    await Promise.all([page.waitForURL(/\/app\/feedback$/), row.locator('button[type="submit"]').click()]);
    const vote = page.locator('[id^="fr-"] button[type="submit"]');
    check('the vote counts', (await vote.textContent()).trim() === '1' && await vote.getAttribute('aria-pressed') === 'true',
      await vote.textContent());
    check('the tooltip offers to remove the vote', await vote.getAttribute('title') === 'Remove vote');
    await audit(page);
    await page.screenshot({ path: path.join(outDir, 'help-centre-board.png'), fullPage: true });

    // A bug report from the shell's dialog, with the page's screenshot.
    await page.click('[data-action="open-bug-report"] >> visible=true');
    await page.fill('#bug-report-form textarea[name="description"]', 'The vote button jumps on my phone');
    await audit(page);
    await page.click('#bug-report-btn');
    let shot = '0';
    for (let i = 0; i < 200 && shot === '0'; i++) {
      shot = sql(cloud.dbPath, "SELECT COUNT(*) FROM bug_reports WHERE description = 'The vote button jumps on my phone' " +
        "AND screenshot_data LIKE 'data:image/png;base64,%' AND url LIKE '%/app/feedback'");
      if (shot === '0') await page.waitForTimeout(100);
    }
    check('the bug report is stored with its screenshot and page', shot === '1');
    check('the dialog closes', !(await page.isVisible('#bug-report-modal')));

    // The support page: a message, then the green banner above an empty form.
    await page.goto(`${cloud.url}/app/contact`);
    check('the support page promises nothing it does not do', !(await page.textContent('main')).includes('stored securely'));
    await audit(page);
    await page.fill('#subject', 'Rent reminder times');
    await page.fill('#message', 'Can reminders go out at 8am?');
    await Promise.all([page.waitForLoadState('load'), page.click('main button[type="submit"]')]);
    check('the page says the message was sent', (await page.textContent('main')).includes('Message sent!'));
    check('the form is empty again', (await page.inputValue('#subject')) === '');
    await audit(page);
    await page.screenshot({ path: path.join(outDir, 'help-centre-contact.png'), fullPage: true });
    const mail = await waitForMail(cloud.smtp.box, (m) => m.subject.includes('[TallowBrook Support] Rent reminder times'));
    check('the operator is mailed the message', mail.text.includes('Can reminders go out at 8am?'), mail.text);
    check('the message is in the support inbox', sql(cloud.dbPath,
      "SELECT COUNT(*) FROM support_messages WHERE subject = 'Rent reminder times' AND read_at IS NULL") === '1');

    // A Queensland property and then a New Zealand one, through the property form: the account
    // stays Queensland's, and the help centre offers both jurisdictions' law.
    for (const p of [{ line1: '1 Queen St', city: 'Brisbane', postcode: '4000', state: 'QLD' },
      { line1: '2 Kauri Rd', city: 'Richmond', postcode: '7020' }]) {
      await page.goto(`${cloud.url}/app/properties/new`);
      await page.fill('#address_line1', p.line1);
      await page.fill('#city', p.city);
      await page.fill('#postcode', p.postcode);
      // The form starts in the account's country: Australia's once the first property is there.
      await page.fill('#country', p.state ? 'AU' : 'NZ');
      if (p.state) await page.selectOption('#state', p.state);
      await Promise.all([page.waitForURL(/flash=flash\.property_created/), page.click('#property-form button[type=submit]')]);
    }
    await page.goto(`${cloud.url}/app/help`);
    await audit(page);
    check('the help centre opens on the account\'s state, with a chooser of both',
      (await page.getAttribute('#help-root', 'data-jurisdiction')) === 'QLD' &&
      (await page.getAttribute('#law-chooser a[aria-current="page"]', 'data-jurisdiction')) === 'QLD' &&
      (await page.locator('#law-chooser a').count()) === 2);
    await page.click('#tab-howto');
    check('the bond guide is the state authority\'s', (await page.textContent('#howto-bond-lodgement'))
      .includes('Residential Tenancies Authority (RTA) within 10 days'));
    await Promise.all([page.waitForURL(/jurisdiction=NZ/), page.click('#law-chooser a[data-jurisdiction="NZ"]')]);
    await audit(page);
    check('New Zealand is one click away', (await page.getAttribute('#help-root', 'data-jurisdiction')) === 'NZ' &&
      (await page.textContent('#tab-resources')).includes('NZ Resources'));
    await page.screenshot({ path: path.join(outDir, 'help-centre-law-chooser.png'), fullPage: true });
  } finally {
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, { env: { SUPPORT_EMAIL: 'ops@example.test' } });
    defer(() => cloud.stop());
  },
}));
