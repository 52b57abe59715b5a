// Copy buttons of the listing pack: a click copies the value of the element the button names.
(function () {
  document.addEventListener('click', function (ev) {
    var btn = ev.target.closest('[data-lp-copy]');
    if (!btn) return;
    var el = document.getElementById(btn.getAttribute('data-lp-copy'));
    if (!el || !navigator.clipboard) return;
    var before = btn.getAttribute('data-copy') || btn.textContent;
    navigator.clipboard.writeText(el.value).then(function () {
      btn.textContent = btn.getAttribute('data-copied') || 'Copied';
      setTimeout(function () { btn.textContent = before; }, 1500);
    });
  });
})();
