// Letter pages: the fill page's live preview, hidden-field sync, copy and send state, and the
// print view's toolbar. Wired by element id (the page carries no inline handlers).
function fmtTime12h(t) {
  if (!t || t.length < 5) return t;
  var parts = t.split(':');
  var h = parseInt(parts[0], 10);
  var m = parts[1];
  var suffix = h >= 12 ? ' p.m.' : ' a.m.';
  if (h === 0) return '12:' + m + suffix;
  if (h > 12) h -= 12;
  return h + ':' + m + suffix;
}

function fmtDateNZ(v) {
  if (!v) return '';
  var p = v.split('-');
  if (p.length !== 3) return v;
  return p[2] + '/' + p[1] + '/' + p[0];
}

var LETTER_INPUTS = ['extra_date', 'extra_date2', 'extra_date3', 'extra_date4', 'extra_date5', 'extra_time',
  'extra_detail', 'tradie_id', 'extra_message', 'extra_notice_no'];

function syncHiddenFields() {
  LETTER_INPUTS.forEach(function (name) {
    var el = document.getElementById(name);
    if (!el) return;
    document.querySelectorAll('input[type=hidden][name="' + name + '"]').forEach(function (h) { h.value = el.value; });
  });
}

function replaceEvery(text, placeholder, value) { return text.split(placeholder).join(value); }

function updatePreview() {
  var raw = document.getElementById('template-raw');
  var preview = document.getElementById('template-preview');
  if (!raw || !preview) return syncHiddenFields();
  var s = raw.value;
  var val = function (id) { var el = document.getElementById(id); return el ? el.value : ''; };
  var d = val('extra_date');
  if (d) {
    ['[Date]', '[date]', '[due date]', '[effective date]', '[end date]', '[notice date]'].forEach(function (p) {
      s = replaceEvery(s, p, fmtDateNZ(d));
    });
  }
  for (var n = 2; n <= 5; n++) {
    var dn = val('extra_date' + n);
    if (dn) s = replaceEvery(s, '[Date' + n + ']', fmtDateNZ(dn));
  }
  var t = val('extra_time');
  if (t) {
    s = replaceEvery(s, '[Time]', fmtTime12h(t));
    s = replaceEvery(s, '[Approximate time]', fmtTime12h(t));
  }
  var detail = val('extra_detail');
  if (detail) {
    ['[brief description]', '[issue description]', '[description]'].forEach(function (p) { s = replaceEvery(s, p, detail); });
  }
  var msg = val('extra_message');
  if (msg) s = replaceEvery(s, '[Your message here]', msg);
  var no = val('extra_notice_no');
  if (no === '1' || no === '2' || no === '3') s = replaceEvery(s, '[1/2/3]', no);
  preview.textContent = s;
  syncHiddenFields();
}

(function () {
  // Choosing a tenancy reloads the page with it: from the list, or from the type-ahead of an owner
  // with many tenancies (its picker announces a choice or a removal with a change event).
  var tenancy = document.getElementById('tenancy_id');
  if (tenancy) tenancy.addEventListener('change', function () { tenancy.form.submit(); });
  var fill = document.getElementById('fill-form');
  var picker = fill && fill.querySelector('[data-search-picker]');
  if (picker) picker.addEventListener('change', function (e) { if (e.target === picker) fill.submit(); });
  document.querySelectorAll('[data-preview]').forEach(function (el) {
    el.addEventListener(el.type === 'text' || el.tagName === 'TEXTAREA' ? 'input' : 'change', updatePreview);
  });
  var print = document.getElementById('print-form');
  if (print) print.addEventListener('submit', syncHiddenFields);
  var send = document.getElementById('send-form');
  if (send) {
    send.addEventListener('submit', function () {
      syncHiddenFields();
      var b = send.querySelector('button');
      if (b) {
        b.disabled = true;
        b.textContent = send.getAttribute('data-i18n-sending') || 'Sending...';
      }
    });
  }
  var copy = document.getElementById('copy-letter');
  if (copy) {
    copy.addEventListener('click', function () {
      if (!navigator.clipboard) return;
      navigator.clipboard.writeText(copy.getAttribute('data-copy') || '').then(function () {
        if (typeof showBugFlash === 'function') showBugFlash('Copied');
      }, function () {});
    });
  }
  var close = document.getElementById('print-close');
  if (close) {
    close.addEventListener('click', function () {
      window.close();
      setTimeout(function () { window.location.href = '/app/templates'; }, 200);
    });
  }
  var now = document.getElementById('print-now');
  if (now) now.addEventListener('click', function () { window.print(); });
  if (document.getElementById('template-raw')) updatePreview();
})();

// The library: its two tabs (the Custom one kept in the address as "#custom") and the copy buttons.
function showTemplateTab(tab) {
  ['common', 'custom'].forEach(function (t) {
    var panel = document.getElementById('panel-' + t);
    var btn = document.getElementById('tab-' + t);
    if (panel) panel.hidden = t !== tab;
    if (btn) {
      btn.setAttribute('aria-selected', t === tab ? 'true' : 'false');
      btn.className = 'tpl-tab px-1 py-2 text-sm border-b-2 ' + (t === tab
        ? 'border-indigo-600 text-indigo-700'
        : 'border-transparent text-gray-600 hover:text-gray-900 hover:border-gray-300');
    }
  });
  var add = document.getElementById('btn-add-template');
  if (add) add.hidden = tab !== 'custom';
  var tip = document.getElementById('tip-common');
  if (tip) tip.hidden = tab !== 'common';
  history.replaceState(null, '', tab === 'custom' ? '#custom' : location.pathname + location.search);
}

(function () {
  if (!document.getElementById('templates-root')) return;
  document.querySelectorAll('.tpl-tab').forEach(function (b) {
    b.addEventListener('click', function () { showTemplateTab(b.getAttribute('data-tab')); });
  });
  document.querySelectorAll('.copy-raw').forEach(function (b) {
    b.addEventListener('click', function () {
      if (!navigator.clipboard) return;
      navigator.clipboard.writeText(b.getAttribute('data-copy') || '').then(function () {
        if (typeof showBugFlash === 'function') showBugFlash('Copied');
      }, function () {});
    });
  });
  showTemplateTab(location.hash === '#custom' ? 'custom' : 'common');
})();
