// The applicant's applications page: a warning when the landlord's address belongs to a property
// management agency, the landlord's listed properties looked up 600 ms after typing stops, and
// forms that ask before they are sent (data-confirm="question").
(function () {
  var AGENCY_DOMAINS = ['barfoot.co.nz', 'raywhite.com', 'harcourts.co.nz', 'bayleys.co.nz', 'ljhooker.co.nz',
    'tallpoppy.co.nz', 'quinovic.co.nz', 'mikepero.com', 'lugtons.co.nz', 'professionals.co.nz'];
  var timer = null;

  function show(id, on) {
    var el = document.getElementById(id);
    if (el) el.classList.toggle('hidden', !on);
  }

  function checkAgency(address) {
    var at = address.indexOf('@');
    if (!address || at < 0) { show('agency-warning', false); return; }
    show('agency-warning', AGENCY_DOMAINS.indexOf(address.slice(at + 1).toLowerCase()) >= 0);
  }

  function scheduleListingLookup(address) {
    if (timer) clearTimeout(timer);
    timer = null;
    if (!address || address.indexOf('@') < 0 || address.indexOf('.') < 0) { show('property-picker', false); return; }
    timer = setTimeout(function () {
      fetch('/apply/applications/listings-for-email?email=' + encodeURIComponent(address), { credentials: 'same-origin' })
        .then(function (r) { if (!r.ok) throw new Error('status ' + r.status); return r.json(); })
        .then(function (list) {
          var select = document.getElementById('property_id');
          if (!select) return;
          while (select.firstChild) select.removeChild(select.firstChild);
          if (!list || !list.length) { show('property-picker', false); return; }
          list.forEach(function (l) {
            var o = document.createElement('option');
            o.value = l.id;
            o.textContent = l.address;
            select.appendChild(o);
          });
          show('property-picker', true);
        })
        .catch(function () { show('property-picker', false); });
    }, 600);
  }

  var input = document.querySelector('[data-listing-lookup]');
  if (input) input.addEventListener('input', function () {
    checkAgency(input.value.trim());
    scheduleListingLookup(input.value.trim());
  });

  document.addEventListener('submit', function (e) {
    var q = e.target.getAttribute && e.target.getAttribute('data-confirm');
    if (q && !window.confirm(q)) e.preventDefault();
  }, true);
})();
