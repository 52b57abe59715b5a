// The tenant's signing page: records that the tenant opened the link. A GET writes nothing (mail
// scanners and previewers follow links); a browser showing the page posts once.
(function () {
  var url = document.body && document.body.getAttribute('data-viewed-url');
  if (!url || !window.fetch) return;
  var m = document.cookie.match(/(?:^|;\s*)tb_csrf=([0-9a-f]+)/);
  fetch(url, { method: 'POST', credentials: 'same-origin', headers: { 'X-CSRF-Token': m ? m[1] : '' } })
    .catch(function () {});
})();
