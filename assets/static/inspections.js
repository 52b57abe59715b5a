// The inspection pages: rows that open their inspection, the new-inspection form's checklist check
// and notice warning, the checklist editor, and the working page's saves, which stay queued and are
// retried while the phone is offline, with the completion held back until nothing waits.
(function () {
  function csrf() {
    var m = document.cookie.match(/(?:^|;\s*)tb_csrf=([0-9a-f]+)/);
    return m ? m[1] : '';
  }

  document.querySelectorAll('[data-print]').forEach(function (b) {
    b.addEventListener('click', function () { window.print(); });
  });

  // ---- list rows ----
  document.addEventListener('click', function (e) {
    var tr = e.target.closest && e.target.closest('tr[data-row-link]');
    if (!tr || e.target.closest('a,button,input,select,textarea')) return;
    window.location.href = tr.getAttribute('data-href');
  });

  // ---- new inspection ----
  // The property is a select whose options carry their notice, or, for many properties, a
  // type-ahead picker whose chosen property's notice comes with its checklist check.
  var newForm = document.querySelector('form[data-inspection-new]');
  if (newForm) {
    var sel = newForm.querySelector('select#property_id');
    var picker = newForm.querySelector('[data-search-picker][data-field="property_id"]');
    var dateIn = newForm.querySelector('#inspection_date');
    var warn = newForm.querySelector('#notice-warning');
    var found = newForm.querySelector('#template-found');
    var missing = newForm.querySelector('#template-missing');
    var picked = null; // the picker's property: {hours, warning, confirm} once its check answered
    var chosenID = function () {
      if (sel) return sel.value;
      var i = picker && picker.querySelector('[data-chosen] input[type="hidden"]');
      return i ? i.value : '';
    };
    var notice = function () {
      if (!sel) return chosenID() ? picked : null;
      var opt = sel.options[sel.selectedIndex];
      if (!opt || !opt.value) return null;
      return {
        hours: parseInt(opt.getAttribute('data-notice-hours') || '48', 10),
        warning: opt.getAttribute('data-warning'),
        confirm: opt.getAttribute('data-confirm')
      };
    };
    // Inside the chosen property's notice: less than its hours ahead and not more than a day past.
    var tooSoon = function () {
      var n = notice();
      if (!n || !dateIn.value) return false;
      var p = dateIn.value.split('-');
      var at = new Date(+p[0], +p[1] - 1, +p[2]);
      var hours = (at.getTime() - Date.now()) / 3600000;
      return hours < n.hours && hours > -24;
    };
    var checkDate = function () {
      var soon = tooSoon();
      warn.textContent = soon ? notice().warning : '';
      warn.classList.toggle('hidden', !soon);
    };
    var checkTemplate = function () {
      found.classList.add('hidden');
      missing.classList.add('hidden');
      picked = null;
      var id = chosenID();
      if (!id) return;
      var link = '/app/properties/' + id + '/inspection-template?from=new';
      fetch('/app/properties/' + id + '/inspection-template?check=1' + (sel ? '' : '&notice=1'), { credentials: 'same-origin' })
        .then(function (r) { if (!r.ok) throw new Error(); return r.json(); })
        .then(function (j) {
          if (id !== chosenID()) return;
          if (!sel) {
            picked = { hours: j.notice_hours || 48, warning: j.warning || '', confirm: j.confirm || '' };
            checkDate();
          }
          var box = j.has_template ? found : missing;
          box.querySelector('[data-template-link]').setAttribute('href', link);
          box.classList.remove('hidden');
        })
        .catch(function () {});
    };
    (sel || picker).addEventListener('change', function () { checkTemplate(); checkDate(); });
    dateIn.addEventListener('change', checkDate);
    newForm.addEventListener('submit', function (e) {
      if (tooSoon() && !window.confirm(notice().confirm || 'Continue?')) e.preventDefault();
    });
    if (chosenID()) checkTemplate();
    checkDate();
  }

  // ---- checklist editor ----
  var list = document.getElementById('template-items');
  if (list) {
    var renumber = function () {
      list.querySelectorAll('[data-template-row]').forEach(function (row, i) {
        row.querySelector('[data-row-number]').textContent = (i + 1) + '.';
      });
    };
    var button = function (act, label, glyph) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'rounded p-1 text-gray-600 hover:bg-gray-100';
      b.setAttribute('data-template-action', act);
      b.title = label;
      b.setAttribute('aria-label', label);
      b.textContent = glyph;
      return b;
    };
    var counter = list.querySelectorAll('[data-template-row]').length;
    document.querySelector('[data-template-add]').addEventListener('click', function () {
      var empty = document.getElementById('template-empty');
      if (empty) empty.remove();
      var li = document.createElement('li');
      li.className = 'flex items-center gap-2 py-2';
      li.setAttribute('data-template-row', '');
      var num = document.createElement('span');
      num.className = 'w-8 text-right text-sm text-gray-500';
      num.setAttribute('data-row-number', '');
      var id = 'template-item-new-' + (counter++);
      var label = document.createElement('label');
      label.className = 'sr-only';
      label.htmlFor = id;
      label.textContent = list.getAttribute('data-label-room');
      var input = document.createElement('input');
      input.type = 'text';
      input.name = 'item[]';
      input.id = id;
      input.required = true;
      input.placeholder = 'e.g. Bedroom 1, Kitchen...';
      input.className = 'w-full rounded-lg border border-gray-300 px-3 py-2 text-sm';
      li.append(num, label, input, button('up', list.getAttribute('data-label-up'), '\u2191'),
                button('down', list.getAttribute('data-label-down'), '\u2193'),
                button('remove', list.getAttribute('data-label-remove'), '\u2715'));
      list.appendChild(li);
      renumber();
      input.focus();
    });
    list.addEventListener('click', function (e) {
      var b = e.target.closest('[data-template-action]');
      if (!b) return;
      var row = b.closest('[data-template-row]');
      var act = b.getAttribute('data-template-action');
      if (act === 'remove') row.remove();
      else if (act === 'up' && row.previousElementSibling) list.insertBefore(row, row.previousElementSibling);
      else if (act === 'down' && row.nextElementSibling) list.insertBefore(row.nextElementSibling, row);
      renumber();
    });
  }

  // ---- the working page ----
  var page = document.querySelector('[data-inspection-page]');
  if (!page) return;
  var texts = document.getElementById('inspection-texts').dataset;
  var pending = window._inspectionPendingForms = window._inspectionPendingForms || new Set();

  function syncPendingBanner() {
    var banner = document.getElementById('upload-pending-banner');
    if (!banner) return;
    document.getElementById('upload-pending-count').textContent = String(pending.size);
    banner.classList.toggle('hidden', pending.size === 0);
  }
  // Saves under way, and a completion asked for while any was: it is sent once they have ended
  // (an item saved after completion would be refused, and its change lost).
  var inflight = 0, deferredComplete = null;
  function markPending(f) { pending.add(f); syncPendingBanner(); }
  function clearPending(f) { pending.delete(f); syncPendingBanner(); }

  function status(form, text, colour) {
    var s = form.querySelector('[data-save-status]');
    if (!s) return;
    s.textContent = text;
    s.className = 'text-xs ' + colour;
  }

  function autoSaveItem(form) {
    if (!form) return;
    if (form._saving) { form._pendingSave = true; return; }
    form._saving = true;
    status(form, texts.saving, 'text-gray-600');
    var body = new FormData(form);
    form.querySelectorAll('input[type=file]').forEach(function (input) {
      if (input._resizedBlob) body.set(input.name, input._resizedBlob, input._resizedName);
    });
    var again = function () {
      form._saving = false;
      if (form._pendingSave) { form._pendingSave = false; autoSaveItem(form); return true; }
      return false;
    };
    inflight++;
    fetch(form.action, {
      method: 'POST', body: body, credentials: 'same-origin',
      headers: { 'X-Auto-Save': '1', 'X-CSRF-Token': csrf() }
    }).then(function (r) {
      return r.text().then(function (t) {
        if (again()) return;
        if (r.ok) {
          clearPending(form);
          status(form, texts.saved, 'text-green-700');
          setTimeout(function () { if (!form._saving) status(form, '', ''); }, 2000);
        } else if (r.status === 413 || r.status === 415 || r.status === 422 || r.status === 409) {
          // Refused for good: retrying cannot help, so the card says why and nothing waits.
          clearPending(form);
          status(form, texts.notSaved + ' ' + t.trim(), 'text-red-700');
        } else {
          markPending(form);
          status(form, texts.retry, 'text-amber-700');
        }
      });
    }).catch(function () {
      if (again()) return;
      markPending(form);
      status(form, texts.offline, 'text-amber-700');
    }).then(function () {
      inflight--;
      if (inflight > 0 || !deferredComplete) return;
      var f = deferredComplete;
      deferredComplete = null;
      if (pending.size === 0) f.submit(); else holdBack();
    });
  }
  window.autoSaveItem = autoSaveItem;

  function showPhotoPreview(input) {
    var file = input._resizedBlob || (input.files && input.files[0]);
    var card = input.closest('[id^="item-"]');
    var area = card && card.querySelector('[data-photo-wrapper]');
    if (!file || !area) return;
    // A data: address: the page's policy admits pictures from itself and data: only.
    var reader = new FileReader();
    reader.onload = function () {
      var img = document.createElement('img');
      img.src = reader.result;
      img.alt = 'Photo preview';
      img.className = 'h-40 w-full rounded object-cover';
      area.replaceChildren(img);
    };
    reader.readAsDataURL(file);
  }

  document.querySelectorAll('form[data-item-form]').forEach(function (form) {
    form.addEventListener('submit', function (e) { e.preventDefault(); autoSaveItem(form); });
    form.querySelectorAll('[data-condition-btn]').forEach(function (b) {
      b.addEventListener('click', function () {
        form.querySelector('input[name=condition]').value = b.getAttribute('data-condition');
        form.querySelectorAll('[data-condition-btn]').forEach(function (o) {
          var on = o === b;
          o.className = 'rounded-full px-3 py-1 text-sm font-medium ' + o.getAttribute(on ? 'data-on' : 'data-off');
          o.setAttribute('aria-pressed', on ? 'true' : 'false');
        });
        autoSaveItem(form);
      });
    });
    var notes = form.querySelector('[data-item-notes]');
    if (notes) notes.addEventListener('blur', function () { autoSaveItem(form); });
    var photo = form.querySelector('[data-item-photo]');
    if (photo) photo.addEventListener('change', function () {
      var file = photo.files && photo.files[0];
      photo._resizedBlob = null;
      var done = function (small) {
        if (small && small !== file) { photo._resizedBlob = small; photo._resizedName = small.name; }
        showPhotoPreview(photo);
        autoSaveItem(form);
      };
      if (window.scanPage && file) window.scanPage(file, { maxSide: 1280, quality: 0.7 }).then(done, function () { done(null); });
      else done(null);
    });
  });

  var addPhoto = document.querySelector('[data-add-photo]');
  if (addPhoto) addPhoto.addEventListener('change', function () {
    if (window.clientResize) window.clientResize(addPhoto, { maxSide: 1280, quality: 0.7 });
  });

  setInterval(function () {
    if (!navigator.onLine || pending.size === 0) return;
    Array.from(pending).forEach(function (f) {
      if (document.body.contains(f)) autoSaveItem(f); else pending.delete(f);
    });
    syncPendingBanner();
  }, 10000);
  window.addEventListener('online', function () {
    Array.from(pending).forEach(function (f) { if (document.body.contains(f)) autoSaveItem(f); });
  });

  // Both completion forms (the header's and the bottom one) wait until nothing is unsaved.
  function holdBack() {
    var banner = document.getElementById('upload-pending-banner');
    if (banner) { banner.classList.remove('hidden'); banner.scrollIntoView({ behavior: 'smooth', block: 'center' }); }
    window.alert(texts.guard);
  }
  window.guardCompleteSubmit = function (e) {
    if (pending.size === 0 && inflight === 0) return true;
    e.preventDefault();
    if (pending.size === 0) deferredComplete = e.target;  // sent when the saves under way end
    else holdBack();
    return false;
  };
  document.querySelectorAll('form[data-complete-form]').forEach(function (f) {
    f.addEventListener('submit', window.guardCompleteSubmit);
  });
  window.addEventListener('beforeunload', function (e) {
    if (pending.size > 0) { e.preventDefault(); e.returnValue = ''; }
  });
})();
