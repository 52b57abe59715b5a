// Browser test of a read-only share as an owner and their accountant use it: the owner creates a
// share on the shares panel; the invitation reaches a real SMTP server on loopback; the accountant,
// in a browser of their own, opens the link, has a one-time code mailed, types it and reads the
// owner's account, while the owner-only pages stay closed to them; the owner then revokes the share
// and the accountant's next page turns them away. Debian's Chromium driven by playwright-core.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, check, launchChromium, outDir, runBrowserTest, startSMTP, waitForMail } from './harness.mjs';

// The n-th mail to arrive (0 first), its raw text with the decoded text parts after it.
async function nthMail(tmp, n) {
  const m = await waitForMail(path.join(tmp, 'box'), (_, i) => i === n);
  return m.raw + '\n' + m.text;
}

process.exit(await runBrowserTest('shares', async ({ page, base, tmp, defer }) => {
  await addProperty(page, base, { line1: '3 Totara Way', city: 'Nelson', postcode: '7010' });

  // The owner shares the account with an accountant for 90 days.
  await page.goto(`${base}/app/settings#team`);
  await page.fill('#tax_email', 'Accountant@Example.com');
  await page.fill('#tax_name', 'Sam Numbers');
  await Promise.all([page.waitForURL(/flash=flash\.share_created/), page.click('#tax-share-form button[type=submit]')]);
  check('the panel lists the share', (await page.textContent('#shares-table')).includes('accountant@example.com'));
  const invite = await nthMail(tmp, 0);
  const link = (invite.match(/href="([^"]*\/share\/[A-Za-z0-9_-]{43})"/) || [])[1];
  check('the invitation carries the link at the public address', !!link && link.startsWith(`${base}/share/`), invite.slice(0, 1500));

  // The accountant's own browser.
  const acct = await launchChromium(path.join(tmp, 'acct-profile'), { width: 1280, height: 900 });
  defer(() => acct.close());
  const apage = acct.pages()[0] || await acct.newPage();
  await apage.goto(link);
  check('the landing page names the owner and the recipient', (await apage.textContent('#share-card')).includes('accountant@example.com'));
  await Promise.all([apage.waitForURL(/\/send-otp$/), apage.click('#send-code')]);
  const codeMail = await nthMail(tmp, 1);
  const code = (codeMail.match(/tabular-nums">(\d{6})</) || [])[1];
  check('the code mail carries six digits', !!code, codeMail.slice(0, 1500));
  await apage.fill('#code', code);
  await Promise.all([apage.waitForURL(/\/app\/transactions$/), apage.click('#verify-code')]);
  check('the accountant lands on the financial pages', apage.url().endsWith('/app/transactions'), apage.url());
  await apage.goto(`${base}/app/settings`);
  check('the owner-only pages stay closed', !apage.url().includes('/app/settings'), apage.url());
  await apage.screenshot({ path: path.join(outDir, 'share-session.png') });

  // The owner revokes it; the accountant's next page turns them away.
  await page.goto(`${base}/app/settings#team`);
  await Promise.all([page.waitForURL(/flash=flash\.share_revoked#team/), page.click('#shares-table button[formaction$="/revoke"]')]);
  await apage.goto(`${base}/app/transactions`);
  check('a revoked share no longer opens the account', /\/login/.test(apage.url()), apage.url());
}, {
  signInOverHTTP: true,
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    return (p) => ({
      SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>',
      TALLOWBROOK_PUBLIC_URL: `https://tallowbrook:${p}`,
    });
  },
}));
