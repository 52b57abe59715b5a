// The property form: address suggestions, council information and the market-rent hint.
(function () {
  var input = document.getElementById('address_line1');
  var list = document.getElementById('address-suggestions');
  if (!input || !list) return;
  var items = [], active = -1, timer = null, hintTimer = null;
  function val(id) { var e = document.getElementById(id); return e ? e.value : ''; }
  function setVal(id, v) { var e = document.getElementById(id); if (e) e.value = (v === undefined || v === null) ? '' : String(v); }
  function close() { list.innerHTML = ''; list.classList.add('hidden'); items = []; active = -1; }
  function mark() {
    for (var i = 0; i < list.children.length; i++) list.children[i].classList.toggle('bg-indigo-50', i === active);
  }
  function show(data) {
    if (!Array.isArray(data) || data.length === 0) { close(); return; }
    list.innerHTML = ''; items = data; active = -1;
    data.forEach(function (s, i) {
      var li = document.createElement('li');
      li.className = 'px-3 py-2 text-sm cursor-pointer hover:bg-indigo-50';
      li.textContent = s.full_address || '';
      li.addEventListener('mousedown', function (e) { e.preventDefault(); pick(i); });
      list.appendChild(li);
    });
    list.classList.remove('hidden');
  }
  function pick(i) {
    var s = items[i]; if (!s) return;
    setVal('address_line1', s.address_line1); setVal('suburb', s.suburb); setVal('city', s.city);
    setVal('postcode', s.postcode); setVal('linz_address_id', s.address_id);
    close();
    enrich(s.address_line1 || '', s.suburb || '', s.city || '');
  }
  function enrich(address, suburb, city) {
    var target = document.getElementById('enrich-area');
    var url = list.getAttribute('data-enrich');
    if (!address || !target || !url) { hint(); return; }
    var q = '?address=' + encodeURIComponent(address) + '&suburb=' + encodeURIComponent(suburb) + '&city=' + encodeURIComponent(city);
    fetch(url + q, { headers: { 'Accept': 'text/html' }, credentials: 'same-origin' })
      .then(function (r) { if (!r.ok) throw new Error(r.status); return r.text(); })
      .then(function (html) {
        if (html.trim() !== '') {
          target.innerHTML = html; target.classList.remove('hidden');
          var pc = target.querySelector('[data-postcode]');
          if (pc && val('postcode') === '') setVal('postcode', pc.getAttribute('data-postcode'));
        } else { target.innerHTML = ''; target.classList.add('hidden'); }
        hint();
      }).catch(function () {});
  }
  function hint() {
    var box = document.getElementById('market-rent-hint');
    var url = list.getAttribute('data-rent-hint');
    if (!box || !url) return;
    var suburb = val('suburb'), beds = val('bedrooms');
    if (suburb === '' || beds === '') { box.innerHTML = ''; return; }
    clearTimeout(hintTimer);
    hintTimer = setTimeout(function () {
      fetch(url + '?suburb=' + encodeURIComponent(suburb) + '&bedrooms=' + encodeURIComponent(beds),
            { headers: { 'Accept': 'text/html' }, credentials: 'same-origin' })
        .then(function (r) { if (!r.ok) throw new Error(r.status); return r.text(); })
        .then(function (html) { box.innerHTML = html; }).catch(function () {});
    }, 300);
  }
  input.addEventListener('input', function () {
    clearTimeout(timer);
    var q = input.value.trim();
    var url = list.getAttribute('data-suggest');
    if (q.length < 3 || !url) { close(); return; }
    timer = setTimeout(function () {
      fetch(url + '?q=' + encodeURIComponent(q), { credentials: 'same-origin' })
        .then(function (r) {
          // No address data on this server: say so once and stop asking.
          if (r.headers.get('X-Address-Data') === 'none') {
            var note = document.getElementById('address-nodata');
            if (note) note.classList.remove('hidden');
            list.removeAttribute('data-suggest');
            return [];
          }
          return r.json();
        }).then(show).catch(close);
    }, 300);
  });
  input.addEventListener('keydown', function (e) {
    if (items.length === 0) return;
    if (e.key === 'ArrowDown') { e.preventDefault(); active = active < 0 ? 0 : Math.min(active + 1, items.length - 1); }
    else if (e.key === 'ArrowUp') { e.preventDefault(); active = active < 0 ? 0 : Math.max(active - 1, 0); }
    else if (e.key === 'Escape') { close(); return; }
    else if (e.key === 'Enter' && active >= 0) { e.preventDefault(); pick(active); return; }
    mark();
  });
  document.addEventListener('click', function (e) { if (e.target !== input && !list.contains(e.target)) close(); });
  var beds = document.getElementById('bedrooms'), suburbEl = document.getElementById('suburb');
  if (beds) beds.addEventListener('change', hint);
  if (suburbEl) { suburbEl.addEventListener('change', hint); suburbEl.addEventListener('blur', hint); }
  if (val('bedrooms') !== '') hint();
})();
