// Browser test of a self-hosted instance updating itself from its settings page: a copy of the built
// executable starts with a release manifest on loopback naming a newer version, signed with the test
// release key; the updater downloads and verifies it, the Settings page offers it, "Update now"
// applies it, and the page comes back by itself once the same process runs the new executable.
// axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { audit, check, counts, expectedConsoleErrors, launchChromium, outDir, serverBin, setUp, signIn, startServer,
  stopServer } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const RELEASE = 'v999.0.0';
const PLATFORM = { x64: 'linux-amd64', arm64: 'linux-arm64' }[process.arch];

// The cloud's release endpoints: the newer release until its executable has been fetched once,
// then an older version, so the restarted process finds itself current.
async function startReleases(binaryFile) {
  const binary = fs.readFileSync(binaryFile);
  const sha256 = crypto.createHash('sha256').update(binary).digest('hex');
  const key = crypto.createPrivateKey(fs.readFileSync(path.join(here, '../keys/release-test.key')));
  const sig = crypto.sign(null, Buffer.from(`tallowbrook-release-v1|${PLATFORM}|${RELEASE}|${sha256}`), key).toString('base64');
  const state = { fetched: 0, agents: [] };
  const server = http.createServer((req, res) => {
    state.agents.push(req.headers['user-agent'] || '');
    if (req.url === '/latest.json') {
      const { port } = server.address();
      const entry = { url: `http://127.0.0.1:${port}/tallowbrook-${PLATFORM}`, sha256, size: binary.length, sig };
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({ version: state.fetched ? 'v0.0.1' : RELEASE, release_notes: 'Faster reports.',
        linux: entry }));
    } else if (req.url === `/tallowbrook-${PLATFORM}`) {
      state.fetched++;
      res.setHeader('Content-Type', 'application/octet-stream');
      res.end(binary);
    } else {
      res.statusCode = 404;
      res.end('404 page not found\n');
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, state, url: `http://127.0.0.1:${server.address().port}/latest.json` };
}

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-update-'));
  // The installed copy, in a folder the update may write.
  const appDir = path.join(tmp, 'app');
  fs.mkdirSync(appDir);
  const exe = path.join(appDir, 'tallowbrook');
  fs.copyFileSync(serverBin, exe);
  fs.chmodSync(exe, 0o755);
  const releases = await startReleases(serverBin);
  let proc;
  let context;
  let page;
  try {
    let port;
    ({ proc, port } = await startServer(tmp, () => ({ UPDATE_MANIFEST_URL: releases.url, UPDATE_AUTO_APPLY_DELAY: '1h' }),
      { binary: exe }));
    const base = `https://tallowbrook:${port}`;
    context = await launchChromium(path.join(tmp, 'profile'), { width: 1280, height: 900 });
    page = context.pages()[0] || await context.newPage();
    await setUp(page, base);
    await signIn(page);

    // The check at start downloads and verifies the release; the settings page then offers it.
    let ready = false;
    for (let i = 0; i < 120 && !ready; i++) {
      await page.goto(`${base}/app/settings`);
      ready = await page.isVisible('#sh-apply-update');
      if (!ready) await page.waitForTimeout(500);
    }
    check('the settings page offers the verified update', ready, await page.textContent('#sh-update').catch(() => ''));
    const card = await page.textContent('#sh-update');
    check('the card names the new version and its notes', card.includes(`${RELEASE} is downloaded, verified and ready to install.`) &&
      card.includes('Faster reports.'), card);
    check('the download was fetched as this instance', releases.state.agents.some((a) => a.startsWith('TallowBrook-Self-Hosted/')),
      JSON.stringify(releases.state.agents));
    await audit(page);
    await page.screenshot({ path: path.join(outDir, 'update-ready.png') });

    // Applying it: the instance restarts; requests made meanwhile fail, on purpose.
    const offline = /ERR_CONNECTION_REFUSED|ERR_CONNECTION_RESET|ERR_EMPTY_RESPONSE|Failed to load resource|Failed to fetch/;
    expectedConsoleErrors.add(offline);
    await page.click('#sh-apply-update');
    await page.waitForSelector('text=TallowBrook is restarting', { timeout: 10000 });
    check('the page says the instance is restarting', true);
    // The page reloads by itself once the new process answers (the restarting note goes with the old
    // document). That process checks for updates as it starts: the card says it is current once
    // the check is done, which on a busy machine can be after the page is back.
    await page.waitForSelector('text=TallowBrook is restarting', { state: 'detached', timeout: 120000 });
    await page.waitForLoadState('load');
    check('the page came back by itself on the settings page', new URL(page.url()).pathname === '/app/settings', page.url());
    let current = await page.isVisible('text=You have the latest version.');
    for (let i = 0; i < 120 && !current; i++) {
      await page.waitForTimeout(500);
      await page.reload();
      current = await page.isVisible('text=You have the latest version.');
    }
    expectedConsoleErrors.delete(offline);
    check('the restarted instance finds itself current', current, await page.textContent('#sh-update').catch(() => ''));
    await audit(page);
    await page.screenshot({ path: path.join(outDir, 'update-applied.png') });

    const out = fs.readFileSync(path.join(tmp, 'server.out'), 'utf8');
    check('the same process started the new executable', proc.exitCode === null &&
      (out.match(/TallowBrook self-hosted starting/g) || []).length === 2, out.split('\n').slice(-20).join('\n'));
    check('the update folder and the previous executable are gone',
      fs.readdirSync(path.join(tmp, 'data/update')).length === 0 && !fs.existsSync(`${exe}.old`));
    check('the executable in place is the release', fs.readFileSync(exe).equals(fs.readFileSync(serverBin)));
  } catch (err) {
    counts.failed++;
    console.log('FAIL ' + (err && err.stack || err));
    if (page) await page.screenshot({ path: path.join(outDir, 'update-failure.png') }).catch(() => {});
  } finally {
    if (context) await context.close().catch(() => {});
    if (proc) await stopServer(proc);
    releases.server.close();
    if (counts.failed && fs.existsSync(path.join(tmp, 'server.out')))
      console.log(fs.readFileSync(path.join(tmp, 'server.out'), 'utf8').split('\n').slice(-40).join('\n'));
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  console.log(`${counts.passed} passed, ${counts.failed} failed`);
  process.exit(counts.failed ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL ${e && e.stack || e}`);
  console.log(`${counts.passed} passed, ${counts.failed + 1} failed`);
  process.exit(1);
});
