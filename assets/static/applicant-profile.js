// The applicant's profile, documents and shares pages, wired by attributes (the CSP refuses inline
// script):
//   data-address-suggest="listId"  on an address input: type-ahead from /apply/api/address-suggest
//   data-confirm="question"        on a form: submitting asks first
//   data-ref-form                  the add-referee form: one of e-mail and phone, and the type's hint
//   data-doc-hint                  the document-type select: shows the hint box of the chosen type
//   data-landlord-check            the share form's address: asks whether a landlord account has it
//   data-select-all                a read-only field whose whole text a click selects
// A fragment in the address opens the section that holds its element, focuses and rings it.
(function () {
  function closeList(list, state) {
    list.innerHTML = '';
    list.classList.add('hidden');
    state.active = -1;
  }
  function hookAddressAutocomplete(input, list) {
    var state = { timer: null, active: -1, items: [] };
    function pick(i) {
      input.value = state.items[i].full_address;
      closeList(list, state);
    }
    function highlight() {
      var rows = list.children;
      for (var i = 0; i < rows.length; i++) {
        var on = i === state.active;
        rows[i].classList.toggle('bg-teal-100', on);
        rows[i].setAttribute('aria-selected', on ? 'true' : 'false');
      }
      if (state.active >= 0 && rows[state.active] && rows[state.active].scrollIntoView) rows[state.active].scrollIntoView({ block: 'nearest' });
    }
    input.addEventListener('input', function () {
      clearTimeout(state.timer);
      var q = input.value.trim();
      if (q.length < 3) { closeList(list, state); return; }
      state.timer = setTimeout(function () {
        fetch('/apply/api/address-suggest?q=' + encodeURIComponent(q), { credentials: 'same-origin' })
          .then(function (r) { return r.json(); })
          .then(function (items) {
            if (!Array.isArray(items) || items.length === 0) { closeList(list, state); return; }
            state.items = items;
            state.active = -1;
            list.innerHTML = '';
            items.forEach(function (it, i) {
              var li = document.createElement('li');
              li.textContent = it.full_address || '';
              li.setAttribute('role', 'option');
              li.className = 'px-3 py-2 text-sm cursor-pointer hover:bg-teal-50';
              li.addEventListener('mousedown', function (e) { e.preventDefault(); pick(i); });
              list.appendChild(li);
            });
            list.classList.remove('hidden');
          })
          .catch(function () { closeList(list, state); });
      }, 300);
    });
    input.addEventListener('keydown', function (e) {
      if (list.children.length === 0) return;
      if (e.key === 'ArrowDown') { e.preventDefault(); state.active = Math.min(state.active + 1, list.children.length - 1); highlight(); }
      else if (e.key === 'ArrowUp') { e.preventDefault(); state.active = Math.max(state.active - 1, 0); highlight(); }
      else if (e.key === 'Enter' && state.active >= 0) { e.preventDefault(); pick(state.active); }
      else if (e.key === 'Escape') { closeList(list, state); }
    });
    input.addEventListener('blur', function () { setTimeout(function () { closeList(list, state); }, 200); });
  }
  document.querySelectorAll('[data-address-suggest]').forEach(function (input) {
    var list = document.getElementById(input.getAttribute('data-address-suggest'));
    if (list) hookAddressAutocomplete(input, list);
  });

  document.addEventListener('submit', function (e) {
    var f = e.target;
    var q = f.getAttribute && f.getAttribute('data-confirm');
    if (q && !window.confirm(q)) { e.preventDefault(); return; }
    if (f.hasAttribute && f.hasAttribute('data-ref-form')) {
      var em = f.querySelector('[name=ref_email]'), ph = f.querySelector('[name=ref_phone]');
      if (em.value.trim() === '' && ph.value.trim() === '') {
        e.preventDefault();
        window.alert(f.getAttribute('data-ref-form'));
      }
    }
  }, true);

  function showHint(select, attr) {
    var v = select.value;
    document.querySelectorAll('[' + attr + ']').forEach(function (box) {
      var types = box.getAttribute(attr).split(' ');
      box.classList.toggle('hidden', types.indexOf(v) === -1);
    });
  }
  [['ref_type', 'data-ref-hint-for'], ['doc_type', 'data-doc-hint-for']].forEach(function (p) {
    var sel = document.getElementById(p[0]);
    if (!sel) return;
    sel.addEventListener('change', function () { showHint(sel, p[1]); });
    showHint(sel, p[1]);
  });

  document.querySelectorAll('[data-select-all]').forEach(function (el) {
    el.addEventListener('click', function () { el.select(); });
  });

  // The share form: which button shows, the landlord's name and properties.
  var addr = document.querySelector('[data-landlord-check]');
  if (addr) {
    var last = '';
    var el = function (id) { return document.getElementById(id); };
    var show = function (id, on) { var x = el(id); if (x) x.classList.toggle('hidden', !on); };
    var resetProperty = function () { var s = el('property_id'); if (s) s.selectedIndex = 0; };
    addr.addEventListener('blur', function () {
      var v = addr.value.trim().toLowerCase();
      if (v === '' || v === last || v.indexOf('@') === -1) return;
      last = v;
      fetch('/apply/api/landlord-check?email=' + encodeURIComponent(v), { credentials: 'same-origin' })
        .then(function (r) { return r.json(); })
        .then(function (d) {
          if (d && d.found) {
            show('ll-found', true);
            el('ll-name').textContent = d.name || '';
            show('name-field', false);
            el('recipient_name').value = '';
            show('btn-internal', true); show('btn-external', false); show('btn-default', false);
            var sel = el('property_id');
            if (Array.isArray(d.properties) && d.properties.length > 0) {
              var first = sel.options[0].cloneNode(true);
              sel.innerHTML = '';
              sel.appendChild(first);
              d.properties.forEach(function (p) {
                var o = document.createElement('option');
                o.value = p.id; o.textContent = p.address;
                sel.appendChild(o);
              });
              show('property-field', true);
            } else { show('property-field', false); resetProperty(); }
          } else {
            show('ll-found', false); show('name-field', true); show('property-field', false); resetProperty();
            show('btn-internal', false); show('btn-default', false); show('btn-external', true);
          }
        })
        .catch(function () {});
    });
  }

  // A fragment names an element: open its section, then focus and ring it for four seconds.
  function focusFragment() {
    var id = decodeURIComponent((window.location.hash || '').slice(1));
    if (!id) return;
    var target = document.getElementById(id);
    if (!target) return;
    var d = target.closest('details');
    if (d) d.open = true;
    if (target.tagName === 'DETAILS') target.open = true;
    setTimeout(function () {
      target.scrollIntoView({ behavior: 'smooth', block: 'center' });
      if (target.focus) target.focus({ preventScroll: true });
      target.classList.add('ring-2', 'ring-teal-500');
      setTimeout(function () { target.classList.remove('ring-2', 'ring-teal-500'); }, 4000);
    }, 150);
  }
  focusFragment();
  window.addEventListener('hashchange', focusFragment);
})();
