// Browser test of the notices of rent owed as a landlord serves them: a New Zealand tenancy begun six
// weeks ago with nothing paid, made through the forms; from its rent summary the overdue-rent
// tracker, its "1st Notice", and "Record as Issued", which returns to the tracker with box 1 ticked
// and the notice listed, while a real SMTP server on loopback receives the tenant's PDF. Then a
// second tenancy in arrears, and the send-arrears-notice wizard from the dashboard: both listed,
// the first picked, its notice sent to the tenant. Every page is audited with axe-core on load.
//
// Env: TB_BUILD_DIR (the build tree).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { addProperty, addTenancy, addTenant, check, isoDaysFromNowNZ, outDir, runBrowserTest, startSMTP } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The PDF attachments of the mails to `to` in the Maildir: [{subject, name, file}], written to dir.
async function mailedPDFs(box, to, dir, want) {
  const script = `
import base64, email, email.policy, json, os, sys
box, to = sys.argv[1], sys.argv[2]
out = []
for sub in ('new', 'cur'):
    d = os.path.join(box, sub)
    if not os.path.isdir(d): continue
    for f in sorted(os.listdir(d)):
        m = email.message_from_bytes(open(os.path.join(d, f), 'rb').read(), policy=email.policy.default)
        if to not in str(m.get('To', '')): continue
        for part in m.walk():
            if part.get_content_type() == 'application/pdf':
                out.append({'subject': str(m.get('Subject', '')), 'name': part.get_filename(),
                            'pdf': base64.b64encode(part.get_payload(decode=True)).decode()})
print(json.dumps(out))
`;
  for (let i = 0; i < 100; i++) {
    const r = spawnSync('/usr/bin/python3', ['-c', script, box, to], { encoding: 'utf8' });
    const found = JSON.parse(r.stdout || '[]');
    if (found.length >= want) {
      return found.map((m, n) => {
        const file = path.join(dir, `mail-${n}.pdf`);
        fs.writeFileSync(file, Buffer.from(m.pdf, 'base64'));
        return { subject: m.subject, name: m.name, file };
      });
    }
    await sleep(100);
  }
  throw new Error(`fewer than ${want} PDFs mailed to ${to}`);
}

const pdfText = (file) => spawnSync('pdftotext', [file, '-'], { encoding: 'utf8' }).stdout.replace(/\s+/g, ' ');

process.exit(await runBrowserTest('overdue', async ({ page, base, tmp }) => {
  await addProperty(page, base, { line1: '21 Kauri Rd', city: 'Napier', postcode: '4110' });
  await addTenant(page, base, { name: 'Rua Tenant', email: 'rua@example.com' });
  await addTenancy(page, base, { property: '21 Kauri Rd, Napier', tenant: 'Rua Tenant', start: isoDaysFromNowNZ(-42),
    rent: '450' });
  const id = (await page.getAttribute('table tr[data-href]', 'data-href')).split('/')[3];

  // Rent summary -> overdue notices.
  await page.goto(`${base}/app/tenancies/${id}/rent-summary`);
  await Promise.all([page.waitForURL(/\/overdue-notices$/), page.click('#overdue-notices-link')]);
  check('the tracker lists no notice yet', (await page.textContent('body')).includes('No notices issued yet.'));
  check('box 1 is the next step', (await page.$('[data-step="1"][data-done]')) === null);
  const issue = await page.textContent('#issue-notice');
  check('the tracker offers the 1st notice', issue.trim() === '1st Notice', issue);

  // The notice, recorded.
  await Promise.all([page.waitForURL(/\/overdue-notice$/), page.click('#issue-notice')]);
  const notice = await page.textContent('article');
  check('the notice is the 1st of its period', notice.includes('1st Notice in 90-Day Period'));
  check('the notice states the right to challenge it', notice.includes('You have the right to challenge this notice'));
  await page.screenshot({ path: path.join(outDir, 'overdue-notice.png'), fullPage: true });
  await Promise.all([page.waitForURL(/\/overdue-notices\?flash=/), page.getByRole('button', { name: 'Record as Issued' }).click()]);
  check('back on the tracker, recorded', (await page.textContent('body')).includes('Notice recorded'), page.url());
  check('box 1 is ticked', (await page.textContent('[data-step="1"]')).trim() === '\u2713' &&
    (await page.$('[data-step="1"][data-done="1"]')) !== null);
  check('the notice is listed', (await page.$$('#issued-notices tbody tr')).length === 1);
  check('the 2nd notice comes next', (await page.textContent('#issue-notice')).trim() === '2nd Notice');
  await page.screenshot({ path: path.join(outDir, 'overdue-tracker.png'), fullPage: true });

  const [overdue] = await mailedPDFs(path.join(tmp, 'box'), 'rua@example.com', tmp, 1);
  check('the tenant gets the notice', overdue.subject === 'Notice of Overdue Rent (#1) - 21 Kauri Rd, Napier', overdue.subject);
  check('as its PDF', overdue.name === 'Overdue Notice #1 - 21 Kauri Rd, Napier.pdf', overdue.name);
  check('the PDF is sound', spawnSync('qpdf', ['--check', overdue.file]).status === 0);
  check('the PDF states the right to challenge it',
    pdfText(overdue.file).includes('You have the right to challenge this notice by applying to the Tenancy Tribunal.'));

  // A second tenancy in arrears; the wizard from the dashboard lists both, by address.
  await addProperty(page, base, { line1: '14 Abel Street', city: 'Napier', postcode: '4110' });
  await addTenancy(page, base, { property: '14 Abel Street, Napier', tenant: 'Rua Tenant', start: isoDaysFromNowNZ(-21),
    rent: '400' });
  await page.goto(`${base}/app/`);
  await Promise.all([page.waitForURL(/\/send-arrears-notice$/), page.locator('a[href="/send-arrears-notice"]').first().click()]);
  const pick = await page.textContent('form');
  check('the wizard counts 2 tenancies in arrears', pick.includes('2 tenancies in arrears'));
  check('14 Abel Street comes before 21 Kauri Rd (the address as text)', pick.indexOf('14 Abel Street') < pick.indexOf('21 Kauri Rd'));
  await page.check(`input[name="tenancy_id"][value="${id}"]`);
  await Promise.all([page.waitForURL(new RegExp(`/app/tenancies/${id}/arrears-notice$`)),
    page.getByRole('button', { name: 'Review the notice' }).click()]);
  const arrears = await page.textContent('article');
  check('the notice cites section 56', arrears.includes('section 56 of the Residential Tenancies Act 1986'));
  check('one deadline in both sentences', (arrears.match(/within 14 days/g) || []).length === 2);
  const shownAmount = (await page.textContent('#arrears-amount strong.text-red-700') || '').trim();
  check('the notice page offers its PDF', (await page.getAttribute('#download-pdf', 'href')) === `/app/tenancies/${id}/arrears-notice.pdf`);
  await Promise.all([page.waitForURL(/flash=flash\.arrears_notice_sent/), page.getByRole('button', { name: 'Send to tenant' }).click()]);
  check('the tenancy page says it went', (await page.textContent('body')).includes('Arrears notice sent to tenant.'));
  const pdfs = await mailedPDFs(path.join(tmp, 'box'), 'rua@example.com', tmp, 2);
  const sent = pdfs.find((m) => m.subject === 'Arrears Notice (s56) - 21 Kauri Rd, Napier');
  check('the tenant gets the arrears notice', !!sent, pdfs.map((m) => m.subject).join(' | '));
  if (sent) {
    // The notice sent is the notice shown: the page's heading and amount are the PDF's.
    const text = pdfText(sent.file);
    check('its PDF has the page\'s heading', text.includes('NOTICE OF RENT ARREARS') && /NOTICE OF RENT ARREARS/i.test(arrears), text);
    check('its PDF names the Tribunal', text.includes('may apply to the Tenancy Tribunal'));
    check('the page and the PDF ask for the same amount', !!shownAmount && text.includes(shownAmount), shownAmount);
  }
}, {
  signInOverHTTP: true,
  prepare: async (tmp, defer) => {
    const smtp = await startSMTP(tmp);
    defer(() => smtp.stop());
    return () => ({ SMTP_HOST: '127.0.0.1', SMTP_PORT: String(smtp.port), SMTP_FROM: 'TallowBrook <mail@tb.example>' });
  },
}));
