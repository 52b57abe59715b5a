// Page behaviour wired by attributes instead of inline handlers, so the Content Security Policy
// can refuse inline script:
//   data-action="name"        on click (names below; data-target names an element id)
//   data-change="name"        on change of a field
//   data-confirm="question"   on a form: submitting asks first
//   data-href="/path"         a table row or card that opens the page when clicked
(function () {
  function byTarget(el) { return document.getElementById(el.getAttribute('data-target') || ''); }
  var clicks = {
    'open-sidebar': function () { window.openSidebar(); },
    'close-sidebar': function () { window.closeSidebar(); },
    'close-sidebar-small': function () { if (window.innerWidth < 1024 && window.closeSidebar) window.closeSidebar(); },
    'open-bug-report': function () { window.openBugReport(); },
    'close-bug-report': function () { window.closeBugReport(); },
    'close-bug-report-backdrop': function (el, e) { if (e.target === el) window.closeBugReport(); },
    'session-reset': function () { window.tbSessionReset(); },
    'toggle-notif-panel': function (el, e) { window.toggleNotifPanel(e); },
    'toggle-help-video': function (el) { window.toggleHelpVideo(el); },
    'print': function () { window.print(); },
    // A "go back" link: one step back through the history when the visitor came from another page
    // (one whose address does not contain data-skip), else the link's own target.
    'history-back': function (el, e) {
      var ref = document.referrer, skip = el.getAttribute('data-skip');
      if (!ref || (skip && ref.indexOf(skip) !== -1) || window.history.length < 2) return;
      e.preventDefault();
      window.history.back();
    },
    // A page opened in a tab of its own: close it, or where the browser keeps it open, go to data-href.
    'close-window': function (el) { window.close(); window.location.href = el.getAttribute('data-href') || '/app/'; },
    'toggle-hidden': function (el) { var t = byTarget(el); if (t) t.classList.toggle('hidden'); },
    'remove': function (el) { var t = byTarget(el); if (t) t.remove(); },
    'copy': function (el) { var t = byTarget(el); if (t && navigator.clipboard) navigator.clipboard.writeText(t.value || t.textContent); },
    'toggle-more-menu': function (el) {
      var m = byTarget(el);
      if (!m) return;
      m.classList.toggle('hidden');
      if (m.classList.contains('hidden')) return;
      var r = el.closest('.relative');
      if (!r) return;
      var bb = el.getBoundingClientRect(), rb = r.getBoundingClientRect();
      m.style.top = (bb.bottom - rb.top) + 'px';
      // Below the button, kept inside the window when the button sits near its right edge.
      var room = document.documentElement.clientWidth - rb.left - m.offsetWidth;
      m.style.left = Math.max(0, Math.min(bb.left - rb.left, room)) + 'px';
      m.style.right = 'auto';
    }
  };
  var changes = {
    'toggle-hidden-unless-checked': function (el) { var t = byTarget(el); if (t) t.classList.toggle('hidden', !el.checked); },
    'submit-when-chosen': function (el) { if (el.files && el.files.length) el.form.submit(); },
    'submit-on-change': function (el) { if (el.form) el.form.submit(); }
  };

  document.addEventListener('click', function (e) {
    var el = e.target.closest && e.target.closest('[data-action]');
    if (el && clicks[el.getAttribute('data-action')]) clicks[el.getAttribute('data-action')](el, e);
    // Menus opened by a data-action close on any click outside them.
    document.querySelectorAll('[data-menu]:not(.hidden)').forEach(function (m) {
      var opener = document.querySelector('[data-target="' + m.id + '"]');
      if (!m.contains(e.target) && !(opener && opener.contains(e.target))) m.classList.add('hidden');
    });
    var row = e.target.closest && e.target.closest('[data-href]');
    if (row && !e.defaultPrevented && !e.target.closest('a, button, input, select, textarea, label'))
      window.location.href = row.getAttribute('data-href');
  });
  document.addEventListener('change', function (e) {
    var el = e.target.closest && e.target.closest('[data-change]');
    if (el && changes[el.getAttribute('data-change')]) changes[el.getAttribute('data-change')](el, e);
  });
  document.addEventListener('submit', function (e) {
    var f = e.target;
    if (f.id === 'bug-report-form' && window.captureBugScreenshot) { window.captureBugScreenshot(e); return; }
    var q = f.getAttribute && f.getAttribute('data-confirm');
    if (q && !window.confirm(q)) e.preventDefault();
  });
  // A partial request from an element marked data-error-toast that fails shows the answer's text.
  document.addEventListener('htmx:responseError', function (e) {
    var elt = e.detail && e.detail.elt;
    if (!elt || !elt.hasAttribute || !elt.hasAttribute('data-error-toast') || !window.showErrorFlash) return;
    var xhr = e.detail.xhr;
    window.showErrorFlash((xhr && xhr.responseText) || 'Request failed');
  });
  // The self-hosted update banner checks each update-status answer.
  document.addEventListener('htmx:afterRequest', function (e) {
    var elt = e.detail && e.detail.elt;
    if (elt && elt.id === 'sh-update-banner' && window.tbCheckUpdate) window.tbCheckUpdate(e);
  });
})();
