// Public pages: unmask e-mail addresses, keep relative links inside the visitor's country
// section (/au, /nz), and point links to the applicant portal's own address at its sign-in page.
(function () {
  var me = document.currentScript;
  var applyHost = me ? me.getAttribute('data-apply-host') : '';

  document.addEventListener('DOMContentLoaded', function () {
    document.querySelectorAll('[data-eml]').forEach(function (el) {
      var addr = (el.getAttribute('data-u') || '') + '@' + (el.getAttribute('data-d') || '');
      var a = document.createElement('a');
      a.href = 'mailto:' + addr;
      a.className = el.className;
      a.textContent = addr;
      el.replaceWith(a);
    });
  });

  // Routes served once for every country; they never take a country prefix. Keep this list in
  // step with the server's global routes.
  var globalRoutes = ['/set-language', '/static', '/self-hosted', '/find-a-pm', '/property-managers', '/pm-contact',
    '/healthz', '/sitemap.xml', '/robots.txt', '/waitlist', '/cdr', '/install.sh'];
  function isGlobal(href) {
    return globalRoutes.some(function (r) {
      return href === r || href.indexOf(r + '/') === 0 || href.indexOf(r + '?') === 0;
    });
  }
  var path = window.location.pathname;
  var prefix = path.indexOf('/au') === 0 ? '/au' : path.indexOf('/nz') === 0 ? '/nz' : '';
  if (prefix) {
    document.querySelectorAll('nav a, footer a').forEach(function (a) {
      var href = a.getAttribute('href');
      if (!href || href.charAt(0) !== '/' || href.indexOf('//') === 0) return;
      if (href === '/') { a.setAttribute('href', prefix + '/'); return; }
      if (href.indexOf('/au') === 0 || href.indexOf('/nz') === 0 || href.indexOf('/static') === 0 || isGlobal(href)) return;
      a.setAttribute('href', prefix + href);
    });
  }
  // A link to the portal itself (its host alone) leads to its sign-in page; a link to a page of the
  // portal (the sign-up page, a listing's application) goes where it says.
  if (applyHost && applyHost !== 'apply.') {
    document.querySelectorAll('a').forEach(function (a) {
      var u;
      try { u = new URL(a.getAttribute('href') || '', window.location.href); } catch (e) { return; }
      if ((u.host !== applyHost && u.hostname !== applyHost) || (u.pathname !== '/' && u.pathname !== '') || u.search || u.hash) return;
      a.setAttribute('href', 'https://' + applyHost + prefix + '/apply/login');
    });
  }
})();
