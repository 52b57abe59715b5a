// The signed-in applicant portal's shell: every partial-update request carries the CSRF token
// (X-CSRF-Token from the tb_csrf cookie), the menu button opens and closes the mobile menu, and
// following a link in that menu closes it.
(function () {
  document.addEventListener('htmx:configRequest', function (e) {
    var m = document.cookie.match(/(?:^|;\s*)tb_csrf=([0-9a-f]+)/);
    if (m) e.detail.headers['X-CSRF-Token'] = m[1];
  });
  document.addEventListener('click', function (e) {
    var t = e.target.closest ? e.target.closest('[data-toggle-menu],[data-close-menu]') : null;
    if (!t) return;
    var id = t.getAttribute('data-toggle-menu') || t.getAttribute('data-close-menu');
    var menu = document.getElementById(id);
    if (!menu) return;
    if (t.hasAttribute('data-toggle-menu')) {
      var open = menu.classList.toggle('hidden') === false;
      t.setAttribute('aria-expanded', open ? 'true' : 'false');
    } else {
      menu.classList.add('hidden');
    }
  });
})();
