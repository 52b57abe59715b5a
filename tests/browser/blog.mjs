// Browser test of the public blog on a phone (390 px), on the cloud: the list, an article, its
// byline from the BLOG_BYLINE setting, its audience survey (the answer's cookie, and no Google
// link without Google sign-in), the share strip, the placement of the mid-article call to action and the read-depth
// beacons (none before the first scroll; the checkpoints of a ten-element body at elements 1, 3,
// 5, 7 and 9). axe-core audits every page.
//
// Env: TB_BUILD_DIR (the build tree).
import path from 'node:path';
import { audit, check, launchChromium, runBrowserTest, startCloud } from './harness.mjs';

// The byline setting's value, unlike the default byline.
const BYLINE = 'Mere Tāwhiao';
let cloud;
process.exit(await runBrowserTest('blog', async ({ tmp }) => {
  const base = cloud.url;
  const context = await launchChromium(path.join(tmp, 'blog-profile'), { width: 390, height: 844 });
  try {
    const page = context.pages()[0] || await context.newPage();
    const beacons = [];
    page.on('request', (r) => {
      const m = /\/blog\/([a-z0-9-]+)\/(\d)$/.exec(new URL(r.url()).pathname);
      if (m) beacons.push({ slug: m[1], n: Number(m[2]), cookie: r.headers()['cookie'] || '' });
    });

    // The list, then the first article.
    await page.goto(`${base}/blog`);
    await audit(page);
    check('the list shows 47 articles', (await page.$$('article')).length === 47);
    await Promise.all([page.waitForURL(/\/blog\/landlord-mileage-log-ird-nz$/), page.click('article >> nth=0 >> h2')]);
    await audit(page);
    check('the article has its heading', (await page.textContent('h1')).includes('Kilometre Rate Method'));
    check('the byline is the one the BLOG_BYLINE setting names, on the page and in its structured data',
      (await page.textContent('h1 + p')).startsWith(`${BYLINE} ·`) &&
      JSON.parse(await page.textContent('script[type="application/ld+json"]')).author.name === BYLINE);
    check('the mid-article call to action sits before the third section',
      await page.evaluate(() => {
        const mid = document.getElementById('blog-mid-cta');
        const h2 = document.querySelectorAll('.blog-content h2');
        return h2.length >= 3 && mid.nextElementSibling === h2[2] && !mid.classList.contains('hidden');
      }));

    // The survey: "Landlord" answers. This cloud has no Google sign-in: the follow-up offers no
    // Google link (google.mjs sees it where Google is configured).
    await page.click('#blog-survey [data-blog-aud="landlord"]');
    const cookies = await context.cookies(base);
    check('the answer is kept in tb_aud', cookies.some((c) => c.name === 'tb_aud' && c.value === 'landlord'));
    check('the follow-up is shown', await page.isVisible('#blog-survey-followup'));
    check('no Google link without Google sign-in',
      (await page.$('#blog-survey-google')) === null && (await page.$('a[href^="/auth/google"]')) === null);
    await page.click('#blog-survey-followup [data-blog-dismiss]');
    check('no thanks hides the card', !(await page.isVisible('#blog-survey')));
    check('the answer stays', (await context.cookies(base)).some((c) => c.name === 'tb_aud' && c.value === 'landlord'));
    await page.reload();
    await audit(page);
    check('an answered survey is not shown again', (await page.$('#blog-survey')) === null);

    // Share: the e-mail link writes spaces as %20; the others open in a new window.
    const mail = await page.getAttribute('a[href^="mailto:"]', 'href');
    check('the e-mail link encodes spaces as %20', mail.includes('Claiming%20Vehicle%20Expenses') && !mail.includes('+'), mail);
    check('share links open in a new window', (await page.$$('a[target="_blank"][rel="noopener"][href*="share"]')).length >= 2);
    await page.click('#blog-share-copy');

    // An article that speaks to tenants too: its card's link, once the page's script has run,
    // still leads to the applicant portal's sign-up page, and a click lands there. The portal's
    // secure address is sent on to the same path of the cloud's plain-HTTP apply host.
    await page.goto(`${base}/blog/tenancy-tribunal-guide-nz`);
    await audit(page);
    const card = page.locator('a', { hasText: 'Create your rental profile' }).first();
    const cardHref = await card.getAttribute('href');
    check('the rental-profile card links to the sign-up page', cardHref === 'https://apply.tallowbrook.test/apply/register', cardHref);
    await context.route('https://apply.tallowbrook.test/**', async (route) => {
      const u = new URL(route.request().url());
      await route.fulfill({ status: 302, headers: { location: `http://apply.tallowbrook.test:${cloud.port}${u.pathname}${u.search}` } });
    });
    await Promise.all([page.waitForURL(/^http:\/\/apply\.tallowbrook\.test:\d+\/apply\/register$/), card.click()]);
    await audit(page);
    check('a click lands on the applicant sign-up form', await page.isVisible('#full_name'), page.url());
    await context.unroute('https://apply.tallowbrook.test/**');

    // Read depth on a body of ten tall elements: served through the page's own route with the body
    // replaced, so the script under test is the page's own. First with two sections, then three.
    const slug = 'tenant-rights-nz';
    let sections = [4, 8];
    const tall = (i) => (sections.includes(i) ? `<h2 style="height:1200px">S${i}</h2>` : `<p style="height:1200px">P${i}</p>`);
    await page.route(`${base}/blog/${slug}`, async (route) => {
      const res = await route.fetch();
      const html = (await res.text()).replace(/(<div class="blog-content"[^>]*>)[\s\S]*?(<\/div><div id="blog-mid-cta")/,
        (_, open, close) => open + Array.from({ length: 10 }, (_, i) => tall(i)).join('') + close);
      await route.fulfill({ response: res, body: html });
    });
    await page.goto(`${base}/blog/${slug}`);
    await audit(page);
    check('two sections keep the mid-article call to action hidden',
      await page.evaluate(() => document.getElementById('blog-mid-cta').classList.contains('hidden')));
    sections = [2, 4, 8];
    beacons.length = 0;
    await page.goto(`${base}/blog/${slug}`);
    await audit(page);
    check('three sections: the call to action stands before the third',
      await page.evaluate(() => document.getElementById('blog-mid-cta').nextElementSibling.textContent === 'S8'));
    await page.waitForTimeout(500);
    check('no beacon before the first scroll', beacons.length === 0, JSON.stringify(beacons));
    const reached = [];
    for (let i = 0; i < 10; i++) {
      await page.evaluate((k) => document.querySelectorAll('.blog-content > p, .blog-content > h2')[k].scrollIntoView(), i);
      await page.waitForTimeout(300);
      const sent = beacons.filter((b) => !reached.some((r) => r.n === b.n)).map((b) => b.n);
      for (const n of sent) reached.push({ n, at: i });
    }
    check('checkpoints at elements 1, 3, 5, 7, 9',
      JSON.stringify(reached) === JSON.stringify([1, 3, 5, 7, 9].map((at, k) => ({ n: k + 1, at }))), JSON.stringify(reached));
    check('each milestone once, for this article, without cookies',
      beacons.length === 5 && beacons.every((b) => b.slug === slug && b.cookie === ''), JSON.stringify(beacons));
    await page.unroute(`${base}/blog/${slug}`);
  } finally {
    await context.close();
  }
}, {
  selfHosted: false,
  prepare: async (tmp, defer) => {
    cloud = await startCloud(tmp, { env: { BLOG_BYLINE: BYLINE } });
    defer(() => cloud.stop());
  },
}));
