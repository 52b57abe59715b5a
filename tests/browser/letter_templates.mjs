// Browser test of letters from templates in the cloud edition: a tenant, a property and a tenancy
// through their forms; in the library "Use" on the 48-hour inspection notice; the tenancy chosen,
// a date three days ahead and 09:05 typed, the live preview showing both; "Email to ..." turns
// "Sending..." and the page comes back with the success banner; the mail carries the PDF; on the
// Communications page the logged letter is deleted in place with the toast "Communication deleted".
// The cloud is the built executable on SQLite with the S3 test server, a signing key of its own and
// a real SMTP server on loopback.
//
// Env: TB_BUILD_DIR (the build tree), TB_TEST_S3_URL_FILE (the S3 test server's URL file).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { addProperty, addTenancy, addTenant, audit, check, cloudSession, cloudSignUp, counts, documentsEnv, EMAIL,
  isoDaysFromNowNZ, launchChromium, outDir, startCloud } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function python(script, ...args) {
  const r = spawnSync('/usr/bin/python3', ['-c', script, ...args], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.trim();
}

// The mail to `to` with a PDF attached: its subject and the attachment's name.
async function mailedLetter(box, to) {
  const script = `
import email, email.policy, json, os, sys
box, to = sys.argv[1], sys.argv[2]
found = None
for sub in ('new', 'cur'):
    d = os.path.join(box, sub)
    if not os.path.isdir(d): continue
    for f in sorted(os.listdir(d)):
        m = email.message_from_bytes(open(os.path.join(d, f), 'rb').read(), policy=email.policy.default)
        if to not in str(m.get('To', '')): continue
        for part in m.walk():
            if part.get_content_type() == 'application/pdf':
                found = {'cc': str(m.get('Cc', '')), 'subject': str(m.get('Subject', '')), 'name': part.get_filename()}
print(json.dumps(found) if found else '')
`;
  for (let i = 0; i < 200; i++) {
    const t = python(script, box, to);
    if (t) return JSON.parse(t);
    await sleep(100);
  }
  throw new Error(`no letter mailed to ${to}`);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-lettertpl-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let landlord, page;
try {
  const cloud = await startCloud(tmp, { env: documentsEnv(tmp) });
  stops.push(() => cloud.stop());
  await cloudSignUp(cloud);
  const { session, csrf } = await cloudSession(cloud.url);
  const base = cloud.url;

  landlord = await launchChromium(path.join(tmp, 'landlord'), { width: 1280, height: 900 });
  await landlord.addCookies([{ name: 'tb_session', value: session, url: base }, { name: 'tb_csrf', value: csrf, url: base }]);
  page = landlord.pages()[0] || await landlord.newPage();

  await addTenant(page, base, { name: 'Aroha Smith', email: 'aroha@example.com' });
  await addProperty(page, base, { line1: '12 Rata Street', city: 'Nelson', postcode: '7010' });
  await addTenancy(page, base, { property: '12 Rata Street, Nelson', tenant: 'Aroha Smith', start: isoDaysFromNowNZ(-30), rent: '450.50' });

  // The library: "Use" on the inspection notice.
  await page.goto(`${base}/app/templates`);
  await audit(page);
  const card = page.locator('.tpl-card', { hasText: '48-Hour Inspection Notice' });
  await Promise.all([page.waitForURL(/\/app\/templates\/inspection-48h\/fill\?jurisdiction=NZ$/), card.getByRole('link', { name: 'Use' }).click()]);
  await audit(page);
  check('without a tenancy there is no preview', (await page.locator('#template-preview').count()) === 0);

  // Choosing the tenancy reloads the page with it; the date and time fill the preview as typed.
  await Promise.all([page.waitForURL(/tenancy_id=[0-9a-f-]{36}/),
    page.selectOption('#tenancy_id', { label: '12 Rata Street, Nelson - Aroha Smith ($450.50/wk)' })]);
  const date = isoDaysFromNowNZ(3);
  const [y, m, d] = date.split('-');
  await page.fill('#extra_date', date);
  await page.fill('#extra_time', '09:05');
  const preview = await page.textContent('#template-preview');
  check('the preview shows the date', preview.includes(`Date: ${d}/${m}/${y}`), preview);
  check('the preview shows the time', preview.includes('Time: 9:05 a.m.'), preview);
  check('the preview shows the tenant', preview.includes('Dear Aroha Smith,'), preview);
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'letter-template-fill.png'), fullPage: true });

  // Send: the button says "Sending..." on the way; the page comes back with the success banner.
  await page.evaluate(() => {
    document.getElementById('send-form').addEventListener('submit', (e) => {
      const b = e.target.querySelector('button');
      sessionStorage.setItem('sendLabel', `${b.disabled}|${b.textContent}`);
    });
  });
  const send = page.getByRole('button', { name: 'Email to aroha@example.com' });
  await Promise.all([page.waitForURL(/flash=flash\.email_sent_with_pdf/), send.click()]);
  check('the button turned "Sending..."', (await page.evaluate(() => sessionStorage.getItem('sendLabel'))) === 'true|Sending...');
  check('the success banner shows', (await page.textContent('body')).includes('Email sent with signed PDF, saved to documents'));
  await audit(page);
  const mail = await mailedLetter(cloud.smtp.box, 'aroha@example.com');
  check('the mail has the subject', mail.subject === 'Property Inspection Notice - 12 Rata Street, Nelson', mail.subject);
  check('the mail copies the owner', mail.cc.includes(EMAIL), mail.cc);
  check('the PDF is named for the letter', mail.name === '48-Hour Inspection Notice - 12 Rata Street, Nelson.pdf', mail.name);

  // The log: the letter is there; deleted in place with a toast. The owner's 60 requests a minute
  // (each page and its sidebar counters) are spent by now: the test cloud's limiters start afresh
  // (a person would have taken longer).
  const flushed = await fetch(`${base}/testing/flush-rate-limits`, { method: 'POST' });
  if (flushed.status !== 204) throw new Error(`flush-rate-limits: ${flushed.status}`);
  await page.goto(`${base}/app/crm`);
  await audit(page);
  const row = page.locator('li[id^="crm-"]', { hasText: '[Email sent: 48-Hour Inspection Notice]' });
  check('the sent letter is logged', (await row.count()) === 1);
  await row.locator('summary').click();
  page.once('dialog', (dlg) => dlg.accept());
  await row.getByRole('button', { name: 'Delete' }).click();
  await page.waitForFunction(() => !document.querySelector('li[id^="crm-"]'));
  await page.getByText('Communication deleted').waitFor({ timeout: 5000 });
  check('the toast says it went', true);
  await page.reload();
  check('and it stays gone', (await page.locator('li[id^="crm-"]').count()) === 0);
  await audit(page);
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'letter-templates-failure.png') }).catch(() => {});
} finally {
  if (landlord) await landlord.close();
  for (const fn of stops.reverse()) await fn();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
