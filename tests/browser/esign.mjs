// Browser test of two-party e-signing in the cloud edition: the landlord uploads a lease and asks
// the tenant to sign it ("Sign & Send Invitation"); the tenant, in a browser of their own, opens
// the link from the invitation mail, downloads the lease, signs by typing her name and lands on
// "Valid Signature"; the landlord's status page says "Completed"; a visitor checks the downloaded
// file on the public upload check and the document's page; the landlord signs a second document
// alone from its row's "Sign". The cloud is the built executable on
// SQLite with the S3 test server, a signing key of its own and a real SMTP server on loopback.
//
// Env: TB_BUILD_DIR (the build tree), TB_TEST_S3_URL_FILE (the S3 test server's URL file).
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { audit, check, cloudSession, cloudSignUp, counts, documentsEnv, EMAIL, expectedConsoleErrors, launchChromium, outDir,
  startCloud } from './harness.mjs';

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

// The signing link's token in the newest mail to `to` in the Maildir (Python's mail parser reads
// the MIME parts).
async function mailedToken(box, to) {
  const script = `
import email, email.policy, os, re, sys
box, to = sys.argv[1], sys.argv[2]
for sub in ('new', 'cur'):
    d = os.path.join(box, sub)
    if not os.path.isdir(d): continue
    for f in sorted(os.listdir(d)):
        m = email.message_from_bytes(open(os.path.join(d, f), 'rb').read(), policy=email.policy.default)
        if to not in str(m.get('To', '')) + str(m.get('X-RcptTo', '')) and to not in str(m): continue
        for part in m.walk():
            if part.get_content_maintype() == 'text':
                t = re.search(r'/esign/([0-9a-f]{64})', part.get_content())
                if t: print(t.group(1)); sys.exit(0)
`;
  for (let i = 0; i < 200; i++) {
    const t = python(script, box, to);
    if (t) return t;
    await sleep(100);
  }
  throw new Error(`no invitation mail to ${to}`);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-esign-'));
fs.mkdirSync(outDir, { recursive: true });
const stops = [];
let landlord, tenant, page;
try {
  const cloud = await startCloud(tmp, { env: documentsEnv(tmp) });
  stops.push(() => cloud.stop());
  await cloudSignUp(cloud);
  const { session, csrf } = await cloudSession(cloud.url);

  landlord = await launchChromium(path.join(tmp, 'landlord'), { width: 1280, height: 900 });
  await landlord.addCookies([{ name: 'tb_session', value: session, url: cloud.url }, { name: 'tb_csrf', value: csrf, url: cloud.url }]);
  page = landlord.pages()[0] || await landlord.newPage();

  // The lease into the library, then "E-sign" from its row.
  const lease = pdf('Residential tenancy agreement - 7 Kowhai St');
  const leaseHash = crypto.createHash('sha256').update(lease).digest('hex');
  await page.goto(`${cloud.url}/app/documents/upload`);
  await page.setInputFiles('#file', { name: 'lease.pdf', mimeType: 'application/pdf', buffer: lease });
  await page.selectOption('#doc_type', 'tenancy_agreement');
  await Promise.all([page.waitForURL(/flash=flash\.doc_uploaded/), page.click('#upload-btn')]);
  await audit(page);
  await Promise.all([page.waitForURL(/\/esign$/), page.getByRole('link', { name: 'E-sign: lease.pdf' }).click()]);
  await audit(page);
  check('the start page shows the lease\'s hash', (await page.textContent('main')).includes(leaseHash));
  await page.fill('#tenant_name', 'Ann Lee');
  await page.fill('#tenant_email', 'ann@example.com');
  // A message over its length: the form again with the field's message and what was typed.
  await page.fill('#message', 'M'.repeat(2001));
  await page.check('input[name=consent]');
  const refusedStatus = /status of 422/;  // the refused post's own answer, logged by the browser
  expectedConsoleErrors.add(refusedStatus);
  await Promise.all([page.waitForResponse((r) => r.request().method() === 'POST' && r.status() === 422),
    page.getByRole('button', { name: 'Sign & Send Invitation' }).click()]);
  await page.waitForSelector('#esign-error');
  await audit(page);
  expectedConsoleErrors.delete(refusedStatus);
  check('the refusal names the field', (await page.textContent('#esign-error')).includes('Message: at most 2000 characters, please.'));
  check('what was typed is kept', await page.inputValue('#tenant_name') === 'Ann Lee' &&
    await page.inputValue('#tenant_email') === 'ann@example.com' && (await page.inputValue('#message')).length === 2001);
  await page.fill('#message', 'Please sign the lease for 7 Kowhai St.');
  await page.check('input[name=consent]');
  await Promise.all([page.waitForURL(/\/app\/esign\/[0-9a-f-]{36}\?flash=flash\.esign_request_created/),
    page.getByRole('button', { name: 'Sign & Send Invitation' }).click()]);
  await audit(page);
  const statusURL = page.url().split('?')[0];
  check('the status page awaits the tenant', (await page.textContent('#esign-status')).trim() === 'Awaiting tenant signature');
  check('the invitation is on the timeline', (await page.textContent('#esign-events')).includes('Invitation email sent'));

  // The tenant, in a browser of her own, follows the mailed link (the cloud's host in place of
  // the public domain, which this machine cannot reach).
  const token = await mailedToken(cloud.smtp.box, 'ann@example.com');
  tenant = await launchChromium(path.join(tmp, 'tenant'), { width: 390, height: 844 });
  const tp = tenant.pages()[0] || await tenant.newPage();
  await tp.goto(`${cloud.url}/esign/${token}`);
  await audit(tp);
  check('the tenant is asked to sign', (await tp.textContent('h1')).includes('Signature Requested'));
  check('the landlord\'s signature checks out', (await tp.textContent('main')).includes('Verified'));
  const dl = await fetch(`${cloud.url}/esign/${token}/download`);
  const got = Buffer.from(await dl.arrayBuffer());
  const file = path.join(tmp, 'downloaded.pdf');
  fs.writeFileSync(file, got);
  check('the download is the lease', crypto.createHash('sha256').update(got).digest('hex') === leaseHash);
  check('the download is a sound PDF', spawnSync('qpdf', ['--check', file]).status === 0);
  await tp.fill('#signer_name', '  ann lee ');
  await tp.check('input[name=consent]');
  await Promise.all([tp.waitForURL(/\/verify\/[0-9a-f-]{36}\?flash=Document\+signed\+successfully/),
    tp.getByRole('button', { name: 'Sign Document' }).click()]);
  await audit(tp);
  check('the tenant sees "Valid Signature"', (await tp.textContent('h1')).includes('Valid Signature'));
  check('and the notice that the document is signed', (await tp.textContent('#verify-flash')).includes('Document signed successfully'));

  // The landlord's status page now says "Completed".
  await page.goto(statusURL);
  check('the status page says "Completed"', (await page.textContent('#esign-status')).trim() === 'Completed');
  const docID = await python("import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT document_id FROM signing_requests').fetchone()[0])", cloud.dbPath);

  // A visitor checks the file the tenant downloaded, and the document's page.
  await tp.goto(`${cloud.url}/verify/document`);
  await audit(tp);
  await tp.setInputFiles('#verify-file', file);
  await Promise.all([tp.waitForLoadState('load'), tp.getByRole('button', { name: 'Verify Document' }).click()]);
  await audit(tp);
  check('the upload check finds the file authentic', (await tp.textContent('h1')).includes('This document is authentic and unmodified'));
  check('with both signatures', (await tp.textContent('main')).includes('2 signatures found'));
  await tp.goto(`${cloud.url}/verify/doc/${docID}`);
  await audit(tp);
  check('the document\'s page lists two valid signatures', (await tp.textContent('h1')).includes('2 Valid Signatures'));

  // The landlord signs another document alone, from its row's "Sign".
  await page.goto(`${cloud.url}/app/documents/upload`);
  await page.setInputFiles('#file', { name: 'notice.pdf', mimeType: 'application/pdf', buffer: pdf('Notice of entry') });
  await Promise.all([page.waitForURL(/flash=flash\.doc_uploaded/), page.click('#upload-btn')]);
  await Promise.all([page.waitForURL(/\/sign$/), page.getByRole('link', { name: 'Sign: notice.pdf', exact: true }).click()]);
  await audit(page);
  await page.check('input[name=consent]');
  await Promise.all([page.waitForURL(/\/verify\/[0-9a-f-]{36}\?flash=flash\.doc_signed/),
    page.getByRole('button', { name: 'Sign Document' }).click()]);
  await audit(page);
  check('the landlord\'s own signature is valid', (await page.textContent('h1')).includes('Valid Signature'));
  check('with the notice "Document signed successfully"', (await page.textContent('#verify-flash')).includes('Document signed successfully'));
  check('the page names neither signer nor address', !(await page.textContent('body')).includes(EMAIL));
} catch (e) {
  counts.failed++;
  console.log(`FAIL ${e.stack || e}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'esign-failure.png') }).catch(() => {});
} finally {
  if (tenant) await tenant.close();
  if (landlord) await landlord.close();
  for (const fn of stops.reverse()) await fn();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${counts.passed} passed, ${counts.failed} failed`);
process.exit(counts.failed === 0 ? 0 : 1);
