// Browser test of the cloud's sign-in form with its anti-spam fields: the page's own script solves
// the proof of work while the owner types, a click on Sign in before it is solved waits for it, and
// the owner lands in the application. The cloud is the built executable on SQLite.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { check, cloudSignUp, EMAIL, launchChromium, PASSWORD, runBrowserTest, startCloud } from './harness.mjs';

let cloud;
process.exit(await runBrowserTest('antispam', async ({ tmp }) => {
  await cloudSignUp(cloud);

  const context = await launchChromium(path.join(tmp, 'cloud-profile'), { width: 1280, height: 900 });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(`${cloud.url}/login`);
    check('the sign-in form carries a token', (await page.inputValue('#antispam-tok')).split('.').length === 3);
    // The solver finds the answer by itself.
    await page.waitForFunction(() => document.getElementById('antispam-pow').value !== '', null, { timeout: 60000 });
    const pow = await page.inputValue('#antispam-pow');
    check('the proof of work is a decimal answer', /^\d+$/.test(pow), pow);
    check('the browser time is sent too', /^\d+$/.test(await page.inputValue('#antispam-ts')));
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await Promise.all([page.waitForURL(/\/app\//), page.click('#antispam-submit')]);
    check('signed in to the application', new URL(page.url()).pathname.startsWith('/app/'), page.url());

  } finally {
    await context.close();
  }

  // A fresh browser that clicks at once: the form waits for the answer, then goes.
  const second = await launchChromium(path.join(tmp, 'cloud-profile-2'), { width: 1280, height: 900 });
  try {
    const page = second.pages()[0] || await second.newPage();
    await page.goto(`${cloud.url}/login`);
    await page.fill('#email', EMAIL);
    await page.fill('#password', PASSWORD);
    await Promise.all([page.waitForURL(/\/app\//, { timeout: 60000 }), page.click('#antispam-submit')]);
    check('an early click signs in once the work is done', new URL(page.url()).pathname.startsWith('/app/'), page.url());
  } finally {
    await second.close();
  }
}, {
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp);
    defer(() => cloud.stop());
  },
}));
