// The property-manager directory's enquiry modal: a firm's "Contact this PM" button opens it for
// that firm (data-pm-name, data-pm-city), the overlay, the close and cancel buttons close it, and
// the error answer's button reloads the page.
(function () {
  function modal() { return document.getElementById('pm-contact-modal'); }
  function open(name, city) {
    var label = document.getElementById('pm-modal-display-name');
    if (label) label.textContent = name;
    var n = document.getElementById('pm-modal-name'), c = document.getElementById('pm-modal-city');
    if (n) n.value = name;
    if (c) c.value = city;
    modal().classList.remove('hidden');
    document.body.style.overflow = 'hidden';
    var first = document.getElementById('pm-ll_name');
    if (first) first.focus();
  }
  function close() {
    modal().classList.add('hidden');
    document.body.style.overflow = '';
  }
  window.openPMContact = open;
  window.closePMContact = close;
  document.addEventListener('click', function (e) {
    var t = e.target;
    var opener = t.closest && t.closest('[data-pm-contact]');
    if (opener) { open(opener.getAttribute('data-pm-name') || '', opener.getAttribute('data-pm-city') || ''); return; }
    if (t.closest && t.closest('[data-pm-close]')) { close(); return; }
    if (t.closest && t.closest('[data-pm-reload]')) { window.history.go(0); return; }
    if (t.hasAttribute && t.hasAttribute('data-pm-overlay')) close();
  });
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' && modal() && !modal().classList.contains('hidden')) close();
  });
})();
