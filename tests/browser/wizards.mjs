// Browser test of starting a tenancy step by step and working through its move-in checklist, as a
// landlord clicks: from the tenancies list into the new-tenancy wizard, a property added with the
// address completion (canned suggestions through route interception), a tenant with a phone only,
// the terms; the draft it makes owes nothing until its agreement, printed, is recorded signed on
// paper (no cloud link, so no e-signing), which makes it live; then the move-in checklist with one
// step marked N/A and another dated, saved in the background without pressing Save. Then the end-tenancy picker hands the tenancy to its move-out
// checklist. Debian's Chromium driven by playwright-core; screenshots go to the build tree.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { check, isoDaysFromNowNZ, outDir, runBrowserTest } from './harness.mjs';

process.exit(await runBrowserTest('wizards', async ({ page, context, base }) => {
  // The address service answers with two suggestions; only the wizard's requests are answered here.
  let asked = '';
  await context.route((url) => url.pathname === '/app/api/address-suggest', async (route) => {
    asked = new URL(route.request().url()).searchParams.get('q');
    await route.fulfill({
      status: 200,
      contentType: 'application/json',
      body: JSON.stringify([
        { full_address: '12 Harbour View Road, Roseneath, Wellington 6011', address_line1: '12 Harbour View Road',
          suburb: 'Roseneath', city: 'Wellington', postcode: '6011', address_id: 1234567 },
        { full_address: '12 Harbour Street, Wellington 6011', address_line1: '12 Harbour Street', suburb: '',
          city: 'Wellington', postcode: '6011' },
      ]),
    });
  });

  await page.goto(`${base}/app/tenancies`);
  await Promise.all([page.waitForURL(/\/new-tenancy$/), page.click('text=Start a tenancy')]);
  check('the wizard opens on step 1 of 3', (await page.textContent('main')).includes('Which property?') &&
    (await page.content()).includes('Step 1 of 3'));

  // Step 1: the address completes from the suggestion list with the keyboard.
  await page.click('#wiz_address_line1');
  await page.keyboard.type('12 Harb', { delay: 30 });
  // On a busy machine a pause between keys can outlast the field's debounce, so a request for part
  // of the text may go first: wait for the one with all of it, and for its list to be drawn.
  for (let i = 0; i < 50 && asked !== '12 Harb'; i++) await page.waitForTimeout(100);
  await page.waitForSelector('#wiz-address-suggestions li');
  await page.waitForTimeout(200);
  check('the suggestions were asked for the typed text', asked === '12 Harb', asked);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  check('Enter picks the highlighted suggestion', (await page.inputValue('#wiz_address_line1')) === '12 Harbour View Road');
  check('the city and postcode are filled', (await page.inputValue('#wiz_city')) === 'Wellington' &&
    (await page.inputValue('#wiz_postcode')) === '6011');
  check('the list closes', !(await page.isVisible('#wiz-address-suggestions')));
  await Promise.all([page.waitForURL(/step=2/), page.click('form:has(#wiz_address_line1) button[type=submit]')]);

  // Step 2: a tenant with a phone only.
  check('step 2 asks for the tenant', (await page.textContent('main')).includes('Who is the tenant?'));
  await page.fill('#full_name', 'Ann Lee');
  await page.fill('#phone', '021 234 5678');
  await Promise.all([page.waitForURL(/step=3/), page.click('form:has(#full_name) button[type=submit]')]);

  // Step 3: a rent of 0 comes back with the message and the entries; then the terms.
  const start = isoDaysFromNowNZ(-7);
  await page.fill('#start_date', start);
  await page.fill('#weekly_rent', '0');
  await Promise.all([page.waitForURL(/err=/), page.click('text=Start tenancy')]);
  check('a rent of 0 is refused', (await page.textContent('[role=alert]')).includes('Rent must be greater than zero.'));
  check('the start date is kept', (await page.inputValue('#start_date')) === start);
  check('two steps done, the third current', (await page.$$('ol li .bg-green-600')).length === 2);
  await page.fill('#weekly_rent', '650');
  await page.fill('#bond_amount', '2600');
  await Promise.all([page.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}\?flash=flash\.tenancy_created/),
    page.click('text=Start tenancy')]);
  check('the tenancy page says Tenancy created', (await page.content()).includes('Tenancy created'));
  const id = new URL(page.url()).pathname.split('/')[3];

  // The wizard's tenancy is a draft: this instance has no cloud link, so no e-signing. Until the
  // agreement is recorded signed it owes nothing and is offered no arrears notice.
  const draftPage = await page.textContent('main');
  check('the draft owes nothing yet', draftPage.includes('No arrears') && !draftPage.includes('Arrears ('), draftPage);
  check('no e-signing button without the cloud link', !(await page.isVisible('text=Draft & send tenancy agreement')));
  const pdf = await page.request.get(`${base}/app/tenancies/${id}/agreement.pdf`);
  check('the agreement prints as a PDF', pdf.status() === 200 && pdf.headers()['content-type'] === 'application/pdf' &&
    (await pdf.body()).subarray(0, 5).toString() === '%PDF-');
  check('the print link leads to it', (await page.getAttribute('#agreement-print', 'href')) === `/app/tenancies/${id}/agreement.pdf`);
  await page.goto(`${base}/app/tenancies/${id}/rent-summary`);
  check('the ledger offers no arrears notice for the draft', !(await page.isVisible('#arrears-notice-link')) &&
    !(await page.isVisible('#overdue-notices-link')));
  await page.goto(`${base}/app/`);
  const rentRow = await page.textContent(`a[href="/app/tenancies/${id}"]`);
  check('the dashboard shows the draft, not overdue', rentRow.includes('Draft') && !rentRow.includes('Overdue'), rentRow);

  // Signed on paper: the date, who signed and the scan; the tenancy goes live.
  await page.goto(`${base}/app/tenancies/${id}`);
  await page.fill('#signed_on', start);
  await page.fill('#signed_by', 'Ann Lee and Jo Bloggs');
  await page.setInputFiles('#signed_scan', { name: 'signed.pdf', mimeType: 'application/pdf',
    buffer: await pdf.body() });
  await Promise.all([page.waitForURL(/flash=flash\.agreement_marked_signed/), page.click('#mark-signed button[type=submit]')]);
  const live = await page.textContent('main');
  check('the tenancy is live', (await page.textContent('body')).includes('the tenancy is now live') &&
    !(await page.isVisible('#draft-card')), live);
  check('its rent counts from the start date', live.includes('$650') && live.includes('Arrears (7 days)'), live);

  // The move-in checklist: one step N/A, another dated; the background save keeps both.
  await Promise.all([page.waitForURL(/\/checklist$/), page.click('nav a[href$="/checklist"]')]);
  // Recording the agreement signed dated its checklist step.
  check('the checklist starts at 1/10', (await page.textContent('#cl-progress-label')).includes('1/10'));
  check('the agreement step has the signing date', (await page.inputValue('#tenancy_agreement_signed_at')) === start);
  // One background save 800 ms after the last change carries both.
  const saved = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/checklist'));
  await page.click('[data-cl-skip-toggle="smoke_alarms"]');
  check('the skipped step offers Undo skip', (await page.textContent('[data-cl-skip-toggle="smoke_alarms"]')) === 'Undo skip');
  await page.fill('#tenancy_agreement_signed_at', start);
  check('the count follows the page', (await page.textContent('#cl-progress-label')) === '2/10 steps');
  const answer = await saved;
  check('the background save is answered 200', answer.status() === 200, String(answer.status()));
  await page.waitForFunction(() => !document.getElementById('cl-save-status').classList.contains('hidden') &&
    document.getElementById('cl-save-status').textContent === 'Saved');
  await page.screenshot({ path: path.join(outDir, 'wizards-checklist.png'), fullPage: true });
  await page.reload();
  check('after a reload 2/10 steps are kept', (await page.textContent('#cl-progress-label')).includes('2/10 steps'));
  check('the date is kept', (await page.inputValue('#tenancy_agreement_signed_at')) === start);
  check('the skip is kept', await page.isChecked('#skip_smoke_alarms'));

  // Ending it: with one current tenancy the picker goes straight to its move-out checklist.
  await page.goto(`${base}/end-tenancy`);
  await page.waitForURL(new RegExp(`/app/tenancies/${id}/end-of-tenancy$`));
  const eotSaved = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/end-of-tenancy'));
  await page.selectOption('select[name=notice_by]', 'tenant');
  check('choosing who gave notice makes step 1 done', (await page.textContent('#eot-progress-label')) === '1/8 steps');
  check('the move-out save is answered 200', (await eotSaved).status() === 200);
  await page.reload();
  check('the move-out choice is kept', (await page.inputValue('select[name=notice_by]')) === 'tenant' &&
    (await page.textContent('#eot-progress-label')).includes('1/8'));
}));
