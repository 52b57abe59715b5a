// Browser test of a tenant stopping a landlord's mail: the landlord (signed in) asks the tenant for
// a bond top-up; the mail reaches a real SMTP server on loopback with its List-Unsubscribe link; the
// tenant, in a browser of their own without any cookie, opens the link, confirms, and sees
// "Unsubscribed"; the next top-up request is not sent. Debian's Chromium driven by playwright-core.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, addTenancy, addTenant, check, launchChromium, mails, outDir, runBrowserTest, startSMTP,
  waitForMail } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

process.exit(await runBrowserTest('unsubscribe', async ({ page, base, tmp, defer }) => {
  // A tenant, a property and a tenancy whose bond is below four weeks' rent.
  await addTenant(page, base, { name: 'Ann Lee', email: 'Ann@Example.com' });
  await addProperty(page, base, { line1: '12 Harbour View Rd', city: 'Wellington', postcode: '6011' });
  await addTenancy(page, base, { property: '12 Harbour View Rd, Wellington', tenant: 'Ann Lee',
    start: '2026-01-05', rent: '500', bond: '500' });
  await Promise.all([page.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}$/), page.click('table tr[data-href]')]);
  const tenancyURL = page.url();

  // The landlord asks for the top-up (the form post the tenancy page makes, with its CSRF token).
  const topup = async () => {
    await page.goto(`${tenancyURL}/edit`);
    const csrf = await page.getAttribute('input[name="_csrf"]', 'value');
    return page.evaluate(async ([url, token]) => {
      const r = await fetch(url, { method: 'POST', body: new URLSearchParams({ _csrf: token }) });
      return r.url;
    }, [`${tenancyURL}/bond-topup-notify`, csrf]);
  };
  check('the top-up request is sent', (await topup()).includes('flash=flash.bond_topup_notify_ok'));
  const box = path.join(tmp, 'box');
  await waitForMail(box, (_, i) => i === 1).catch(() => null);
  const got = mails(box).map((m) => m.raw);
  const toTenant = got.find((m) => /^X-RcptTo: Ann@Example\.com/mi.test(m) || /^To: Ann@Example\.com/mi.test(m));
  const header = toTenant && toTenant.match(/^List-Unsubscribe: <([^>]+)>/m);
  check('the tenant\'s mail carries its List-Unsubscribe link', !!header, got.join('\n----\n').slice(0, 2000));
  const copy = got.find((m) => /^To: jo@example\.com/mi.test(m));
  check('the landlord\'s copy carries none', !!copy && !/List-Unsubscribe/.test(copy));
  const link = header[1];
  check('the link starts at the public base URL', link.startsWith(`${base}/unsub/`), link);

  // The tenant's own browser, with no cookie of the landlord's.
  const tenant = await launchChromium(path.join(tmp, 'tenant-profile'), { width: 420, height: 800 });
  defer(() => tenant.close());
  const tpage = tenant.pages()[0] || await tenant.newPage();
  const opened = await tpage.goto(link);
  check('the link opens the confirmation page', opened.status() === 200);
  const ask = await tpage.textContent('main');
  check('the page names the address and the tenancy', ask.includes('ann@example.com') && ask.includes("this tenancy's"), ask);
  await tpage.screenshot({ path: path.join(outDir, 'unsubscribe-confirm.png') });
  await Promise.all([tpage.waitForLoadState('load'), tpage.click('button[type=submit]'), tpage.waitForSelector('text=Unsubscribed')]);
  const done = await tpage.textContent('main');
  check('the tenant sees Unsubscribed', done.includes('Unsubscribed'), done);
  await tpage.screenshot({ path: path.join(outDir, 'unsubscribe-done.png') });

  // The next request to the tenant is not sent.
  const before = mails(box).length;
  check('the next top-up request is refused', (await topup()).includes('flashErr=flash.bond_topup_notify_failed'));
  await sleep(300);
  check('no further mail goes out', mails(box).length === before);
}, {
  signInOverHTTP: true,
  // The SMTP server first: the server is told where it listens.
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    return (p) => ({
      SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>',
      TALLOWBROOK_PUBLIC_URL: `https://tallowbrook:${p}`,
    });
  },
}));
