// The neighbourhood explorer's address box: suggestions from the address search after 300 ms of
// quiet (3 characters or more), a pick fills the hidden coordinates; the list hides on a click
// elsewhere. On load, a box holding an address asks for the part before its first comma.
(function () {
  var box = document.getElementById('hood-address');
  var list = document.getElementById('hood-suggestions');
  var lat = document.getElementById('hood-lat');
  var lng = document.getElementById('hood-lng');
  if (!box || !list) return;
  var timer = null;
  function hide() { list.classList.add('hidden'); }
  function search(text) {
    if (text.length < 3) { hide(); return; }
    fetch('/apply/api/address-suggest?q=' + encodeURIComponent(text), { credentials: 'same-origin' })
      .then(function (r) { return r.json(); })
      .then(function (items) {
        if (!Array.isArray(items) || items.length === 0) { hide(); return; }
        list.textContent = '';
        items.forEach(function (it) {
          var li = document.createElement('li');
          li.setAttribute('role', 'option');
          li.className = 'cursor-pointer px-3 py-2 hover:bg-teal-50';
          li.textContent = it.address || it.full_address || it.label || '';
          li.addEventListener('click', function () {
            box.value = li.textContent;
            lat.value = it.lat != null ? it.lat : (it.latitude != null ? it.latitude : '');
            lng.value = it.lng != null ? it.lng : (it.longitude != null ? it.longitude : '');
            hide();
          });
          list.appendChild(li);
        });
        list.classList.remove('hidden');
      })
      .catch(hide);
  }
  box.addEventListener('input', function () {
    clearTimeout(timer);
    timer = setTimeout(function () { search(box.value.trim()); }, 300);
  });
  document.addEventListener('click', function (e) {
    if (e.target !== box && !list.contains(e.target)) hide();
  });
  var start = box.value.split(',')[0].trim();
  if (box.value.trim().length >= 3) search(start);
})();
