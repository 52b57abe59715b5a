// Browser test of letters as a landlord sends them in the cloud edition: a tenant, a property and
// a tenancy through their forms; the rent adjustment's notice e-mailed to the tenant ("Email to
// tenant") lands on the tenancy with "Letter emailed to Jane Doe"; the mail carries the signed PDF
// with the owner in copy, and in another browser the PDF's verification link shows "1 Valid
// Signatures". In the library: two uploaded PDFs ticked and merged under a typed name, one renamed
// and one deleted through the page's dialogs, the letter hidden from the tenant and its certified
// copy downloaded. The cloud is the built executable on SQLite with the S3 test server, a signing
// key of its own and a real SMTP server on loopback.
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

// A one-page PDF with a line of text, its cross-reference table computed.
function pdf(text) {
  const objs = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
  ];
  const stream = `BT /F1 18 Tf 72 760 Td (${text}) Tj ET`;
  objs.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  objs.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  let out = '%PDF-1.4\n';
  const offsets = [];
  objs.forEach((o, i) => { offsets.push(out.length); out += `${i + 1} 0 obj\n${o}\nendobj\n`; });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n`;
  for (const off of offsets) out += `${String(off).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

// The newest mail to `to` in the Maildir with its PDF attachment: headers and the attachment's
// bytes (base64), read by Python's mail parser.
async function mailedLetter(box, to) {
  const script = `
import base64, email, email.policy, json, os, sys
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
                found = {'cc': str(m.get('Cc', '')), 'replyTo': str(m.get('Reply-To', '')), 'subject': str(m.get('Subject', '')),
                         'name': part.get_filename(), 'pdf': base64.b64encode(part.get_payload(decode=True)).decode()}
print(json.dumps(found) if found else '')
`;
  for (let i = 0; i < 200; i++) {
    const t = python(script, box, to);
    if (t) return JSON.parse(t);
    await sleep(100);
  }
  throw new Error(`no letter mailed to ${to}`);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-letters-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let landlord, visitor, page;
try {
  const cloud = await startCloud(tmp, { env: documentsEnv(tmp) });
  stops.push(() => cloud.stop());
  await cloudSignUp(cloud);
  const { session, csrf } = await cloudSession(cloud.url);
  const base = cloud.url;

  landlord = await launchChromium(path.join(tmp, 'landlord'), { width: 1280, height: 900 });
  await landlord.addCookies([{ name: 'tb_session', value: session, url: base }, { name: 'tb_csrf', value: csrf, url: base }]);
  page = landlord.pages()[0] || await landlord.newPage();

  await addTenant(page, base, { name: 'Jane Doe', email: 'jane@example.com' });
  await addProperty(page, base, { line1: '12 Main St', city: 'Wellington', postcode: '6011' });
  await addTenancy(page, base, { property: '12 Main St, Wellington', tenant: 'Jane Doe', start: isoDaysFromNowNZ(-400), rent: '500' });
  await Promise.all([page.waitForURL(/\/app\/tenancies\/[0-9a-f-]{36}$/), page.click('table tr[data-href]')]);
  const tenancyURL = page.url();

  // The rent adjustment's notice, e-mailed from the letter.
  await page.click('#more-btn');
  await Promise.all([page.waitForURL(/\/rent-increase$/), page.click('#more-menu a[href$="/rent-increase"]')]);
  await page.fill('#rent-input', '550');
  // Well after the earliest date: e-mailed, the notice is received when the mail is (after 17:00
  // or in the summer close-down, a later working day), and its 60 days count from then.
  await page.fill('#effective-date-input', isoDaysFromNowNZ(120));
  await Promise.all([page.waitForLoadState('load'), page.click('button[form="rent-increase-form"]')]);
  await audit(page);
  check('Generate gives the increase notice', (await page.textContent('#notice-letter')).includes('Notice of Rent Increase'));
  await Promise.all([page.waitForURL(/flash=/), page.getByRole('button', { name: 'Email to tenant' }).click()]);
  check('the tenancy page says the letter went', page.url().startsWith(tenancyURL + '?flash=Letter+emailed+to+Jane+Doe'), page.url());
  check('and shows it', (await page.textContent('body')).includes('Letter emailed to Jane Doe'));
  await audit(page);
  await page.screenshot({ path: path.join(outDir, 'letter-emailed.png'), fullPage: true });

  // The mail: the signed PDF, the owner in copy.
  const mail = await mailedLetter(cloud.smtp.box, 'jane@example.com');
  check('the mail copies the owner', mail.cc.includes(EMAIL), mail.cc);
  check('the attachment is the rent notice', mail.name === 'Rent Increase Notice - 12 Main St, Wellington.pdf', mail.name);
  const pdfFile = path.join(tmp, 'letter.pdf');
  fs.writeFileSync(pdfFile, Buffer.from(mail.pdf, 'base64'));
  check('the PDF is sound', spawnSync('qpdf', ['--check', pdfFile]).status === 0);
  const text = spawnSync('pdftotext', [pdfFile, '-'], { encoding: 'utf8' }).stdout;
  check('the PDF is signed electronically', text.includes('[Signed electronically]'), text);
  const link = (text.match(/https:\/\/tallowbrook\.test\/verify\/doc\/([0-9a-f-]{36})/) || [])[1];
  check('the PDF carries its verification link', !!link, text);

  // Someone else opens the PDF's link (the cloud's host in place of the public domain).
  visitor = await launchChromium(path.join(tmp, 'visitor'), { width: 390, height: 844 });
  const vp = visitor.pages()[0] || await visitor.newPage();
  await vp.goto(`${base}/verify/doc/${link}`);
  await audit(vp);
  check('the verification page lists one valid signature', (await vp.textContent('h1')).includes('1 Valid Signatures'),
    await vp.textContent('h1'));

  // The library. The owner's 60 requests a minute are spent by now: the test cloud's limiters
  // start afresh (a person would have taken longer).
  const flushed = await fetch(`${base}/testing/flush-rate-limits`, { method: 'POST' });
  if (flushed.status !== 204) throw new Error(`flush-rate-limits: ${flushed.status}`);
  // The letter's certified copy, then hidden from the tenant.
  await page.goto(`${base}/app/documents`);
  await audit(page);
  const certHref = await page.getAttribute('a[href$="/download-certified"]', 'href');
  const cert = await page.request.get(`${base}${certHref}`);
  check('the certified copy downloads under its name',
    (cert.headers()['content-disposition'] || '').includes('Rent Increase Notice - 12 Main St, Wellington-certified.pdf'));
  await Promise.all([page.waitForURL(/flash=flash\.doc_unshared_tenant/),
    page.getByRole('button', { name: /^Hide from tenant/ }).click()]);
  check('the letter is hidden from the tenant', (await page.textContent('body')).includes('Document hidden from the tenant'));

  // Two uploads, ticked and merged under a typed name.
  for (const name of ['first.pdf', 'second.pdf']) {
    await page.goto(`${base}/app/documents/upload`);
    await page.setInputFiles('#file', { name, mimeType: 'application/pdf', buffer: fs.readFileSync(pdfFile) });
    await Promise.all([page.waitForURL(/flash=flash\.doc_uploaded/), page.click('#upload-btn')]);
  }
  check('merge waits for two ticks', await page.isDisabled('#merge-btn'));
  await fetch(`${base}/testing/flush-rate-limits`, { method: 'POST' });
  await page.getByRole('checkbox', { name: 'Select second.pdf' }).check();
  await page.getByRole('checkbox', { name: 'Select first.pdf' }).check();
  page.once('dialog', (d) => d.accept('Both'));
  await Promise.all([page.waitForURL(/flash=flash\.docs_merged/), page.click('#merge-btn')]);
  await audit(page);
  const merged = await page.textContent('#doc-tbody');
  check('the merged document is listed', merged.includes('Both.pdf') && merged.includes('Merged: '), merged.slice(0, 300));

  // Rename and delete through the page's dialogs.
  page.once('dialog', (d) => d.accept('Lease first'));
  await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Rename: first.pdf' }).click()]);
  check('the renamed document shows its new title', (await page.textContent('#doc-tbody')).includes('Lease first'));
  page.once('dialog', (d) => d.accept());
  await page.getByRole('button', { name: 'Delete: second.pdf' }).click();
  // (The merged document's title still names it.)
  const gone = () => page.getByRole('checkbox', { name: 'Select second.pdf' }).count();
  await page.waitForFunction(() => !document.querySelector('[aria-label="Select second.pdf"]'));
  check('the deleted row leaves the table', (await gone()) === 0);
  await page.reload();
  check('and stays gone', (await gone()) === 0);
  check('the signed letter offers no delete', (await page.getByRole('button', { name: /^Delete: Rent Increase/ }).count()) === 0);
  await audit(page);
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'letters-failure.png') }).catch(() => {});
} finally {
  if (visitor) await visitor.close();
  if (landlord) await landlord.close();
  for (const fn of stops.reverse()) await fn();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
