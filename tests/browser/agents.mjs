// Browser test of the property manager's team and the agent workspace on a phone (390 px), in the
// cloud edition: the manager (its own browser) turns its account into a property manager's, adds
// the property "12 Main Road", creates an agent on the team page and ticks the property on the
// agent's checklist, and sees the agent on the property's agents page; the agent (a second
// browser) signs in, is told the verification link was sent as it arrives, verifies its address
// through it, signs in to its own workspace and menu, finds the property on its dashboard with the
// manager's contact, logs a job on it and sees it in its queue, logs an inspection with one room and
// completes it; past a page of properties (51 more, all delegated) the agent pages through its
// dashboard and finds a property by the forms' search to log a job and an inspection on it; the
// manager ends the agent, whose next request goes to the sign-in page. axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { addProperty, audit, check, cloudSignInOverHTTP, cloudSignUp, flushRateLimits, launchChromium, mails, outDir, runBrowserTest,
  startCloud, waitForMail } from './harness.mjs';

const PM = 'acme@example.com';
const PM_PW = 'Str0ng pass!';
const PM_NAME = 'Acme Property';
const AGENT = 'new.agent@example.com';
const AGENT_PW = 'Abcdefgh12';

const waitForPow = (page) => page.waitForFunction(() => {
  const p = document.getElementById('antispam-pow');
  return !p || p.value !== '';
}, null, { timeout: 60000 });

let cloud;
process.exit(await runBrowserTest('agents', async ({ tmp }) => {
  const viewport = { width: 390, height: 844 };
  const managerCtx = await launchChromium(path.join(tmp, 'manager'), viewport);
  const agentCtx = await launchChromium(path.join(tmp, 'agent'), viewport);
  try {
    const pm = managerCtx.pages()[0] || await managerCtx.newPage();
    pm.on('dialog', (d) => d.accept());
    await cloudSignInOverHTTP(pm, cloud.url, { email: PM, password: PM_PW }, { land: false });
    await pm.goto(`${cloud.url}/app/settings`);
    await Promise.all([pm.waitForURL(/flash=flash\.pm_converted/), pm.click('#pm-upgrade button[type=submit]')]);
    await addProperty(pm, cloud.url, { line1: '12 Main Road', city: 'Christchurch', postcode: '8041' });

    // The team page: a new agent, then its checklist.
    await flushRateLimits(cloud.url);
    await pm.goto(`${cloud.url}/app/pm/team`);
    check('the team starts empty', await pm.isVisible('text=No agents yet. Add one below.'));
    await pm.fill('#full_name', 'Ana Agent');
    await pm.fill('#email', ' New.Agent@Example.COM ');
    await pm.fill('#password', AGENT_PW);
    await Promise.all([pm.waitForURL(/\/app\/pm\/team\?flash=Agent/), pm.click('#team-add button[type=submit]')]);
    const row = pm.locator('tr[data-agent]', { hasText: AGENT });
    check('the agent is listed, active, with no properties', (await row.count()) === 1 && (await row.textContent()).includes('0 properties'),
      await pm.textContent('main'));
    await Promise.all([pm.waitForURL(/\/assign$/), row.locator('a:has-text("Assign properties")').click()]);
    check('the checklist offers the property', await pm.isVisible('label:has-text("12 Main Road, Christchurch")'));
    const propertyID = await pm.getAttribute('input[name=property_id]', 'value');
    await pm.check('input[name=property_id]');
    await Promise.all([pm.waitForURL(/flash=Assignments/), pm.click('#assign-form button[type=submit]')]);
    check('the agent holds one property', (await row.textContent()).includes('1 property') && !(await row.textContent()).includes('1 properties'), await row.textContent());
    await pm.screenshot({ path: path.join(outDir, 'agents-team.png'), fullPage: true });

    // The same delegation on the property's agents page.
    await pm.goto(`${cloud.url}/app/pm/properties/${propertyID}/agents`);
    check('the property agents page lists the agent', await pm.isVisible(`#property-agents >> text=${AGENT}`));

    // The agent: no mail went out when the manager made the account, so the first sign-in sends the
    // verification link, and the page says so only as the mail arrives.
    const ag = agentCtx.pages()[0] || await agentCtx.newPage();
    check('no mail went to the agent when the account was made', !mails(cloud.smtp.box).some((m) => m.to.toLowerCase().includes(AGENT)));
    await ag.goto(`${cloud.url}/login`);
    await ag.fill('#email', AGENT);
    await ag.fill('#password', AGENT_PW);
    await waitForPow(ag);
    await Promise.all([ag.waitForSelector('text=Please verify your email before signing in.', { timeout: 60000 }), ag.click('#antispam-submit')]);
    await audit(ag);
    check('the page says the link was sent', (await ag.textContent('main')).includes(`We sent a verification link to ${AGENT}`),
      await ag.textContent('main'));
    const mail = await waitForMail(cloud.smtp.box, (m) => m.to.toLowerCase().includes(AGENT) && /\/verify-email\/\S+/.test(m.text));
    const token = /\/verify-email\/([^\s"<>]+)/.exec(mail.text)[1];
    await ag.goto(`${cloud.url}/verify-email/${token}`);
    await Promise.all([ag.waitForURL(/\/login/), ag.click(`form[action="/verify-email/${token}"] button[type=submit]`)]);
    // Verified, the agent's sign-in lands on its own workspace with its own menu.
    await flushRateLimits(cloud.url);
    await ag.fill('#email', AGENT);
    await ag.fill('#password', AGENT_PW);
    await waitForPow(ag);
    await Promise.all([ag.waitForURL(/\/app\/agent\/$/, { timeout: 60000 }), ag.click('#antispam-submit')]);
    await audit(ag);
    const sidebar = await ag.locator('#sidebar').innerHTML();
    check('the agent lands on its own home with its own menu', sidebar.includes('href="/app/agent/maintenance"') &&
      !sidebar.includes('href="/app/properties"') && !sidebar.includes('href="/app/tenancies"') &&
      !(await ag.textContent('main')).includes('Add your first property'), sidebar.slice(0, 400));
    await ag.goto(`${cloud.url}/app/`);
    check('the landlord dashboard leads an agent home', /\/app\/agent\/$/.test(ag.url()), ag.url());

    await flushRateLimits(cloud.url);
    await ag.goto(`${cloud.url}/app/agent/`);
    const dash = await ag.textContent('main');
    check('the dashboard shows the delegated property', dash.includes('12 Main Road, Christchurch') && dash.includes('1 property assigned to you'),
      dash);
    const agentRow = await ag.textContent('#agent-properties tr[data-property]');
    check('the dashboard names the manager once', agentRow.split(PM_NAME).length === 2 && agentRow.includes(`Managed by ${PM_NAME}`),
      agentRow);
    await Promise.all([ag.waitForURL(/\/app\/agent\/properties\//), ag.click('#agent-properties a:has-text("View")')]);
    check('the property page names the manager with the contact to report to', (await ag.textContent('main')).includes('Managed by') &&
      (await ag.textContent('[data-manager-contact]')).includes(PM));

    await ag.goto(`${cloud.url}/app/agent/maintenance/new`);
    await ag.selectOption('#property_id', { label: '12 Main Road, Christchurch' });
    await ag.fill('#title', 'Leaking tap');
    await ag.selectOption('#priority', 'high');
    await Promise.all([ag.waitForURL(/flash=flash\.maintenance_created$/), ag.click('#agent-maintenance-form button[type=submit]')]);
    const job = ag.locator('tr[data-job]', { hasText: 'Leaking tap' });
    check('the queue lists the job with its priority', (await job.count()) === 1 && (await job.textContent()).includes('High'),
      await ag.textContent('main'));
    await job.locator('select[name=status]').selectOption('in_progress');
    await Promise.all([ag.waitForURL(/flash=flash\.status_updated$/), job.locator('button[type=submit]').click()]);
    check('the status moved', (await ag.locator('tr[data-job]', { hasText: 'Leaking tap' }).textContent()).includes('In progress'));
    await ag.screenshot({ path: path.join(outDir, 'agents-queue.png'), fullPage: true });

    // An inspection with one room, then completed: the page offers no more items.
    await ag.goto(`${cloud.url}/app/agent/inspections`);
    check('the inspection queue starts empty', (await ag.textContent('main')).includes('No inspections recorded across your properties'));
    await ag.goto(`${cloud.url}/app/agent/inspections/new`);
    await ag.selectOption('#property_id', { label: '12 Main Road, Christchurch' });
    await ag.fill('#inspection_date', '2025-03-10');
    await ag.selectOption('#inspection_type', 'routine');
    await Promise.all([ag.waitForURL(/\/app\/agent\/inspections\/[0-9a-f-]{36}\?flash=flash\.inspection_created$/),
      ag.click('#agent-inspection-form button[type=submit]')]);
    await ag.fill('#room', 'Kitchen');
    await ag.selectOption('#condition', 'fair');
    await Promise.all([ag.waitForURL(/flash=flash\.item_added$/), ag.click('#agent-item-form button[type=submit]')]);
    check('the room is recorded', (await ag.textContent('li[data-item]')).includes('Kitchen'));
    await Promise.all([ag.waitForURL(/\/app\/agent\/inspections\?flash=flash\.inspection_completed$/),
      ag.click('#agent-complete-form button[type=submit]')]);
    const done = await ag.textContent('tr[data-inspection]');
    check('the queue shows the inspection completed', done.includes('10/03/2025') && done.includes('Completed'), done);

    // Past a page of properties: 51 more, all delegated. The dashboard counts them all and shows a
    // page with links to the next; the forms offer the first 40 and a search (a plain form, so it
    // works without script too) of the agent's own properties.
    for (let i = 0; i < 51; i++) {
      if (i % 15 === 0) await flushRateLimits(cloud.url);
      await addProperty(pm, cloud.url, { line1: `${100 + i} Kauri Street`, city: 'Nelson', postcode: '7010' });
    }
    await flushRateLimits(cloud.url);
    await pm.goto(`${cloud.url}/app/pm/team`);
    await Promise.all([pm.waitForURL(/\/assign$/),
      pm.locator('tr[data-agent]', { hasText: AGENT }).locator('a:has-text("Assign properties")').click()]);
    // The checklist is a page of 50 by address, with a search; each page's save changes its own.
    check('the checklist shows its first page of 52', (await pm.locator('input[name=property_id]').count()) === 50 &&
      (await pm.textContent('#assign-shown')).includes('Showing 1-50 of 52'), await pm.textContent('main'));
    for (const box of await pm.locator('input[name=property_id]').all()) await box.check();
    await Promise.all([pm.waitForURL(/flash=Assignments/), pm.click('#assign-form button[type=submit]')]);
    await pm.goto(`${cloud.url}/app/pm/team`);
    const assignURL = await pm.locator('tr[data-agent]', { hasText: AGENT }).locator('a:has-text("Assign properties")').getAttribute('href');
    await pm.goto(`${cloud.url}${assignURL}?page=2`);
    const rest = pm.locator('input[name=property_id]');
    check('the second page holds the other two, unticked', (await rest.count()) === 2 && !(await rest.nth(0).isChecked()),
      await pm.textContent('main'));
    await audit(pm);
    for (const box of await rest.all()) await box.check();
    await Promise.all([pm.waitForURL(/flash=Assignments/), pm.click('#assign-form button[type=submit]')]);
    await flushRateLimits(cloud.url);
    await pm.goto(`${cloud.url}${assignURL}`);
    await pm.fill('#assign-search', '137 Kauri');
    await Promise.all([pm.waitForURL(/q=137/), pm.click('form[role=search] button[type=submit]')]);
    check('the search finds the one property, held', (await pm.locator('input[name=property_id]').count()) === 1 &&
      (await pm.locator('input[name=property_id]').isChecked()) && (await pm.textContent('#assign-form')).includes('137 Kauri Street'),
      await pm.textContent('main'));

    await flushRateLimits(cloud.url);
    await ag.goto(`${cloud.url}/app/agent/`);
    check('the dashboard counts every property and shows its first page',
      (await ag.textContent('#agent-count')).includes('52 properties assigned to you') && (await ag.locator('tr[data-property]').count()) === 50,
      await ag.textContent('#agent-count'));
    await audit(ag);
    const pages = ag.locator('nav[aria-label="Pages of the list"]');
    await Promise.all([ag.waitForURL(/\/app\/agent\/\?page=2$/), pages.locator('a:has-text("Next page")').click()]);
    check('the next page holds the rest', (await ag.locator('tr[data-property]').count()) === 2 &&
      (await ag.textContent('#agent-properties-shown')).includes('Showing 51-52 of 52') &&
      (await ag.textContent('#agent-properties')).includes('150 Kauri Street, Nelson'), await ag.textContent('main'));
    await audit(ag);

    await ag.goto(`${cloud.url}/app/agent/maintenance/new`);
    check('the request form offers the first 40 properties and a search', (await ag.locator('#property_id option').count()) === 41 &&
      (await ag.textContent('#property-choice-hint')).includes('the first 40') && !(await ag.textContent('#property_id')).includes('150 Kauri'));
    await audit(ag);
    await ag.fill('#property-q', '150 kauri');
    await Promise.all([ag.waitForURL(/maintenance\/new\?q=150\+kauri$/), ag.click('#property-search button[type=submit]')]);
    check('the search offers the property it finds', (await ag.locator('#property_id option').count()) === 2 &&
      (await ag.inputValue('#property-q')) === '150 kauri');
    await audit(ag);
    await ag.selectOption('#property_id', { label: '150 Kauri Street, Nelson' });
    await ag.fill('#title', 'Gate latch');
    await Promise.all([ag.waitForURL(/flash=flash\.maintenance_created$/), ag.click('#agent-maintenance-form button[type=submit]')]);
    const gate = ag.locator('tr[data-job]', { hasText: 'Gate latch' });
    check('the job is logged on the property found', (await gate.count()) === 1 && (await gate.textContent()).includes('150 Kauri Street'),
      await ag.textContent('main'));

    await ag.goto(`${cloud.url}/app/agent/inspections/new`);
    await ag.fill('#property-q', 'Main Road');
    await Promise.all([ag.waitForURL(/inspections\/new\?q=Main\+Road$/), ag.click('#property-search button[type=submit]')]);
    await audit(ag);
    await ag.selectOption('#property_id', { label: '12 Main Road, Christchurch' });
    await ag.fill('#inspection_date', '2025-04-01');
    await ag.selectOption('#inspection_type', 'final');
    await Promise.all([ag.waitForURL(/\/app\/agent\/inspections\/[0-9a-f-]{36}\?flash=flash\.inspection_created$/),
      ag.click('#agent-inspection-form button[type=submit]')]);
    check('the inspection is logged on the property found', (await ag.textContent('main')).includes('12 Main Road, Christchurch'));

    // The manager sees the job on its own maintenance page; then ends the agent.
    await flushRateLimits(cloud.url);
    await pm.goto(`${cloud.url}/app/maintenance`);
    check('the job is the manager\'s', (await pm.textContent('main')).includes('Leaking tap'));
    await pm.goto(`${cloud.url}/app/pm/team`);
    await Promise.all([pm.waitForURL(/flash=Agent(\+|%20)access(\+|%20)ended/), pm.click('tr[data-agent] button:has-text("End access")')]);
    check('the agent shows as ended', (await pm.textContent('tr[data-agent]')).includes('Ended'));
    const next = await ag.request.get(`${cloud.url}/app/agent/`, { maxRedirects: 0 });
    check('the ended agent is signed out at once', next.status() === 303 && next.headers().location === '/login?locked=1',
      `${next.status()} ${next.headers().location}`);
  } finally {
    await agentCtx.close();
    await managerCtx.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp);
    defer(() => cloud.stop());
    await cloudSignUp(cloud, { email: PM, fullName: PM_NAME, password: PM_PW });
  },
}));
