// Browser test of rent receipts and payment notices as landlord and tenant meet them: a tenant with
// an e-mail address, a property and a tenancy through their forms, the tenancy's payment notices
// and automatic receipts switched on in its edit form, a payment entered with its tenancy; the mail
// sink (a real SMTP server on loopback) holds the payment notice and the automatic receipt. The
// landlord opens the receipt from the transaction list, e-mails it to the tenant and sees "Receipt
// emailed to ..."; the tenant follows the receipt's "stop" link and the notice's opt-out link and
// confirms each with its button. The receipt has one number and the property's whole address
// (its flat on the second address line too) on its page and in its mail. Debian's Chromium driven
// by playwright-core; axe-core audits every page it loads.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addTenancy, addTenant, audit, check, isoDaysFromNowNZ, mails, outDir, runBrowserTest, startSMTP,
  waitForMail } from './harness.mjs';

// Up to a minute: the automatic receipt builds its PDF in the background, which a busy machine
// (a parallel test run) can hold up for several seconds.
async function waitForMails(box, n) {
  await waitForMail(box, (_, i) => i === n - 1, { timeout: 60000 }).catch(() => null);
  return mails(box);
}

process.exit(await runBrowserTest('receipts', async ({ page, context, base, tmp }) => {
  await addTenant(page, base, { name: 'Ann Adams', email: 'ann@example.com' });
  await page.goto(`${base}/app/properties/new`);
  await page.fill('#address_line1', '14 Kauri Street');
  await page.fill('#address_line2', 'Flat 2');
  await page.fill('#city', 'Auckland');
  await page.fill('#postcode', '1011');
  await Promise.all([page.waitForURL(/flash=flash\.property_created/), page.click('#property-form button[type=submit]')]);
  const address = 'Flat 2, 14 Kauri Street, Auckland 1011';
  await addTenancy(page, base, { property: '14 Kauri Street, Auckland', tenant: 'Ann Adams',
    start: isoDaysFromNowNZ(-14), rent: '450' });
  const id = (await page.getAttribute('table tr[data-href]', 'data-href')).split('/')[3];

  // The landlord switches on payment notices and automatic receipts.
  await page.goto(`${base}/app/tenancies/${id}/edit`);
  await page.check('#payment_notifications');
  await page.check('#ll_auto_receipt');
  await Promise.all([page.waitForURL(/flash=flash\.tenancy_updated/), page.click('button[form="tenancy-form"]')]);

  // A payment entered with its tenancy: the notice and the automatic receipt go out.
  await page.goto(`${base}/app/transactions/new`);
  await page.fill('#txn_date', isoDaysFromNowNZ(-1));
  await page.fill('#description', 'Rent from Ann');
  await page.fill('#amount', '450');
  await page.selectOption('#txn_type', 'CREDIT');
  await page.selectOption('#tenancy_id', { label: '14 Kauri Street, Auckland - Ann Adams ($450/wk)' });
  await Promise.all([page.waitForURL(/flash=flash\.txn_added/), page.click('button[form="transaction-form"]')]);
  const box = path.join(tmp, 'box');
  let got = await waitForMails(box, 2);
  const notice = got.find((m) => m.subject.startsWith('Your rent payment of $450 has been received - '));
  const autoReceipt = got.find((m) => m.subject.startsWith(`Rent Receipt - ${address} - `));
  check('the sink holds the payment notice', !!notice, got.map((m) => m.subject).join(' | '));
  check('the sink holds the automatic receipt with its PDF', !!autoReceipt &&
    autoReceipt.raw.includes(`filename="Rent Receipt - ${address} - `), got.map((m) => m.subject).join(' | '));

  // The receipt page opens in a tab of its own from the list.
  const row = page.locator('#transactions tbody tr', { hasText: 'Rent from Ann' });
  const [tab] = await Promise.all([context.waitForEvent('page'), row.locator('a', { hasText: 'Receipt' }).click()]);
  await tab.waitForLoadState();
  await audit(tab);
  const card = await tab.textContent('article');
  check('the receipt names the amount, rent and tenant', card.includes('$450') && card.includes('approx. 1 week') &&
    card.includes('$450 / week') && card.includes('Ann Adams'), card);
  const number = ((await tab.title()).match(/^Rent Receipt (RR-[0-9a-f]{8})$/) || [])[1];
  check('the receipt number is RR- and 8 characters', !!number, await tab.title());
  check('the page names the whole address', card.includes(address) && !card.includes(' ,'), card);
  check('the mail carries the page\'s number', !!autoReceipt && autoReceipt.text.includes(number), autoReceipt && autoReceipt.text);
  await tab.screenshot({ path: path.join(outDir, 'receipt.png'), fullPage: true });
  await Promise.all([tab.waitForURL(/\/app\/transactions\?flash=Receipt\+emailed\+to\+Ann\+Adams$/),
    tab.getByRole('button', { name: 'Email to tenant' }).click()]);
  check('the list says the receipt was e-mailed', (await tab.textContent('#flash-banner')).includes('Receipt emailed to Ann Adams'));
  got = await waitForMails(box, 3);
  check('the sink holds the e-mailed receipt', got.length === 3, got.map((m) => m.subject).join(' | '));
  await tab.close();

  // The tenant stops automatic receipts from the link in the receipt mail.
  const stop = ((autoReceipt ? autoReceipt.text : '').match(/href="(https:\/\/tallowbrook:\d+\/receipt-pref\/[A-Za-z0-9_-]+)"/) || [])[1];
  check('the automatic receipt carries the stop link', !!stop);
  await page.goto(stop);
  await audit(page);
  check('the link asks first', (await page.textContent('h1')).includes('Stop receiving rent receipts?'));
  await page.getByRole('button', { name: 'Yes, stop receiving them' }).click();
  await page.waitForFunction(() => document.body.innerText.includes('Preference updated'));
  await audit(page);
  check('the preference is updated', (await page.textContent('main')).includes('You will no longer receive automatic rent receipts'));

  // And turns off payment notices from the notice's link.
  const unsub = ((notice ? notice.text : '').match(/Unsubscribe: (https:\/\/\S+)/) || [])[1];
  check('the notice ends with its opt-out link', !!unsub && unsub.includes('/payment-notifications/unsubscribe/'));
  await page.goto(unsub);
  await audit(page);
  check('the opt-out asks first', (await page.textContent('h1')).includes('Turn off payment confirmations?'));
  await page.getByRole('button', { name: 'Turn them off' }).click();
  await page.waitForFunction(() => document.body.innerText.includes('Payment confirmations turned off'));
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'receipts-unsubscribed.png'), fullPage: true });
}, {
  signInOverHTTP: true,
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    return (port) => ({ SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>',
      TALLOWBROOK_PUBLIC_URL: `https://tallowbrook:${port}` });
  },
}));
