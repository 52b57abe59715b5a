// Unsaved-changes guard of create and edit forms: the first element with data-form-guard is
// watched; leaving with unsaved changes asks first. A back link (data-form-back) goes where its
// label says; when the user came from that same list, it keeps the list's filters and page.
(function () {
  function setup() {
    var form = document.querySelector('[data-form-guard]');
    if (!form) return;
    var holder = document.getElementById('i18n-unsaved-confirm');
    var question = (holder && holder.dataset.msg) || 'You have unsaved changes. Leave without saving?';
    var dirty = false, submitting = false, released = false;
    var mark = function () { dirty = true; };
    form.addEventListener('input', mark);
    form.addEventListener('change', mark);
    form.addEventListener('submit', function () { submitting = true; });
    window.addEventListener('beforeunload', function (e) {
      if (!dirty || submitting || released) return;
      e.preventDefault();
      e.returnValue = '';
    });
    var ref = null;
    try { ref = document.referrer ? new URL(document.referrer) : null; } catch (e) { ref = null; }
    document.querySelectorAll('[data-form-back]').forEach(function (a) {
      if (ref && ref.origin === window.location.origin && ref.pathname === a.getAttribute('href') && ref.search) {
        a.setAttribute('href', ref.pathname + ref.search);
      }
      a.addEventListener('click', function (e) {
        if (!dirty || released) return;
        e.preventDefault();
        if (window.confirm(question)) {
          released = true;
          window.location.href = a.getAttribute('href');
        }
      });
    });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setup);
  else setup();
})();
