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
  // beforeSwap fires on the row while it is still in the page (the button is gone by the end of
  // the request, so its own events no longer reach the document).
  var toast = function (ok) {
    setTimeout(function () {
      if (ok && typeof showBugFlash === 'function') showBugFlash(data.getAttribute('data-deleted'));
      if (!ok && typeof showErrorFlash === 'function') showErrorFlash(data.getAttribute('data-failed'));
    }, 50);
  };
  var isDelete = function (cfg) { return cfg && cfg.verb === 'delete' && String(cfg.path).indexOf('/app/crm/') === 0; };
  document.addEventListener('htmx:beforeSwap', function (ev) {
    if (!isDelete(ev.detail.requestConfig)) return;
    toast(ev.detail.xhr.status >= 200 && ev.detail.xhr.status < 300);
  });
  document.addEventListener('htmx:sendError', function (ev) {
    if (isDelete(ev.detail.requestConfig)) toast(false);
  });
})();
