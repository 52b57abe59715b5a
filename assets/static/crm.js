// Communications log pages: the entry form's tenant filter by property, and the toast after an
// entry is deleted in place from the log.
function filterTenants() {
  var prop = document.getElementById('property_id');
  var tenant = document.getElementById('tenant_id');
  if (!prop || !tenant) return;
  var chosen = prop.value;
  tenant.value = '';
  tenant.querySelectorAll('option[data-property]').forEach(function (o) {
    var p = o.getAttribute('data-property');
    o.hidden = !(chosen === '' || p === '' || p === chosen);
  });
}

(function () {
  var prop = document.getElementById('property_id');
  if (prop && document.getElementById('tenant_id')) prop.addEventListener('change', filterTenants);
  var data = document.getElementById('crm-flash-data');
  if (!data) return;
  document.addEventListener('htmx:afterRequest', function (ev) {
    var el = ev.detail && ev.detail.elt;
    var target = el && el.getAttribute && el.getAttribute('hx-delete');
    if (!target || target.indexOf('/app/crm/') !== 0) return;
    var ok = ev.detail.successful;
    setTimeout(function () {
      if (ok && typeof showBugFlash === 'function') showBugFlash(data.getAttribute('data-deleted'));
      if (!ok && typeof showErrorFlash === 'function') showErrorFlash(data.getAttribute('data-failed'));
    }, 50);
  });
})();
