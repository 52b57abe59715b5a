// The document library's page behaviour: merging, renaming and deleting from the list (its filter
// chips are links the server answers), and on the upload form the
// size check, the description taken from the file name, the tenancy choices of the chosen
// property and the in-browser shrinking of photos.
(function () {
  var MAX_BYTES = 10 * 1024 * 1024;

  // ---- the upload form ----
  function checkFileSize(input) {
    var box = document.getElementById('file-size-error'), btn = document.getElementById('upload-btn');
    var f = input.files && input.files[0];
    var tooBig = !!f && f.size > MAX_BYTES;
    if (box) {
      box.textContent = tooBig ? 'File too large (' + (f.size / 1000000).toFixed(1) + ' MB) - maximum is 10 MB.' : '';
      box.classList.toggle('hidden', !tooBig);
    }
    if (btn) {
      btn.disabled = tooBig;
      btn.classList.toggle('opacity-50', tooBig);
    }
    return !tooBig;
  }

  function prefillDescription(input) {
    var desc = document.getElementById('description');
    var f = input.files && input.files[0];
    if (!desc || desc.value || !f) return;
    var name = f.name.replace(/\.[^.]*$/, '').replace(/[_-]+/g, ' ');
    desc.value = name.charAt(0).toUpperCase() + name.slice(1);
  }

  function filterTenancies() {
    var sel = document.getElementById('tenancy_id'), prop = document.getElementById('property_id');
    if (!sel || !prop) return;
    sel.value = '';
    Array.prototype.forEach.call(sel.options, function (o) {
      if (!o.value) return;
      var show = !prop.value || o.getAttribute('data-property') === prop.value;
      o.hidden = !show;
      o.disabled = !show;
    });
  }

  // ---- the list's actions ----
  function csrf() {
    var m = document.cookie.match(/(?:^|;\s*)tb_csrf=([0-9a-f]+)/);
    return m ? m[1] : '';
  }
  function selectedIDs() {
    return Array.prototype.map.call(document.querySelectorAll('.doc-select:checked'), function (c) { return c.value; });
  }
  function updateMergeButton() {
    var btn = document.getElementById('merge-btn');
    if (btn) btn.disabled = selectedIDs().length < 2;
  }
  function mergeSelected(btn) {
    var ids = selectedIDs(), form = document.getElementById('merge-form');
    if (ids.length < 2 || !form) return;
    var name = window.prompt(btn.getAttribute('data-prompt'), 'merged-document.pdf');
    if (name === null) return;
    form.elements.doc_ids.value = ids.join(',');
    form.elements.filename.value = name;
    form.submit();
  }
  function renameDoc(btn) {
    var name = window.prompt(btn.getAttribute('data-prompt'), btn.getAttribute('data-current') || '');
    if (name === null) return;
    var body = new URLSearchParams();
    body.set('description', name);
    fetch('/app/documents/' + btn.getAttribute('data-doc') + '/rename', {
      method: 'POST', body: body, credentials: 'same-origin', headers: { 'X-CSRF-Token': csrf() }
    }).then(function (r) {
      if (r.ok) window.location.reload();
      else window.alert(btn.getAttribute('data-failed'));
    }, function () { window.alert(btn.getAttribute('data-failed')); });
  }
  function deleteDoc(btn) {
    if (!window.confirm(btn.getAttribute('data-confirm'))) return;
    fetch('/app/documents/' + btn.getAttribute('data-doc'), {
      method: 'DELETE', credentials: 'same-origin', headers: { 'X-CSRF-Token': csrf(), 'HX-Request': 'true' }
    }).then(function (r) {
      var to = r.headers.get('HX-Redirect');
      if (to) { window.location.assign(to); return; }
      if (!r.ok) { window.alert(btn.getAttribute('data-failed')); return; }
      var row = btn.closest('tr');
      if (row) row.remove();
      updateMergeButton();
    }, function () { window.alert(btn.getAttribute('data-failed')); });
  }

  document.addEventListener('click', function (e) {
    if (!e.target.closest) return;
    var act = e.target.closest('[data-action="doc-merge"],[data-action="doc-rename"],[data-action="doc-delete"]');
    if (!act) return;
    var what = act.getAttribute('data-action');
    if (what === 'doc-merge') mergeSelected(act);
    else if (what === 'doc-rename') renameDoc(act);
    else deleteDoc(act);
  });
  document.addEventListener('change', function (e) {
    var el = e.target;
    if (!el || !el.getAttribute) return;
    var what = el.getAttribute('data-change');
    if (what === 'doc-file') {
      if (!checkFileSize(el)) return;
      prefillDescription(el);
    } else if (what === 'doc-filter-tenancies') {
      filterTenancies();
    } else if (what === 'doc-select') {
      updateMergeButton();
    }
  });
  // A photo is shrunk in the browser when the form is sent (never before: the size check looks
  // at the file as chosen).
  document.addEventListener('submit', function (e) {
    var form = e.target;
    if (!form || form.id !== 'upload-form' || form.getAttribute('data-shrunk') === '1') return;
    var input = form.querySelector('#file');
    var f = input && input.files && input.files[0];
    if (!f || !/^image\//.test(f.type) || !window.clientResize) return;
    form.setAttribute('data-shrunk', '1');
    if (window.clientResize(input, { maxSide: 1920, quality: 0.8 })) e.preventDefault();
  });
})();
