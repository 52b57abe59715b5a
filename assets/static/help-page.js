// Help page: the tabs (How To, Features, NZ Resources), the How To search, and the start-up tab
// chosen by the address ("#howto" with ?from=<guide id> opens that guide, "#resources").
(function () {
  var TABS = ['howto', 'features', 'resources'];
  var ACTIVE = ['border-indigo-600', 'text-indigo-700', 'font-semibold'];
  var INACTIVE = ['border-transparent', 'text-gray-600', 'hover:text-gray-800'];

  function showTab(name) {
    TABS.forEach(function (t) {
      var panel = document.getElementById('panel-' + t);
      if (panel) panel.hidden = t !== name;
      var btn = document.getElementById('tab-' + t);
      if (!btn) return;
      var on = t === name;
      ACTIVE.forEach(function (c) { btn.classList.toggle(c, on); });
      INACTIVE.forEach(function (c) { btn.classList.toggle(c, !on); });
      btn.setAttribute('aria-pressed', on ? 'true' : 'false');
    });
    var loc = window.location;
    var url = name === 'howto' ? loc.pathname + loc.search + '#howto'
      : name === 'resources' ? loc.pathname + loc.search + '#resources'
        : loc.pathname;
    history.replaceState(history.state, '', url);
  }

  function filterHowTo(query) {
    var q = String(query).trim().toLowerCase();
    var shown = 0;
    document.querySelectorAll('.howto-section').forEach(function (el) {
      var match = q === '' || el.textContent.toLowerCase().indexOf(q) !== -1;
      el.hidden = !match;
      if (match) shown++;
    });
    var empty = document.getElementById('howto-empty');
    if (empty) empty.hidden = shown !== 0;
  }

  window.showTab = showTab;
  window.filterHowTo = filterHowTo;

  TABS.forEach(function (t) {
    var btn = document.getElementById('tab-' + t);
    if (btn) btn.addEventListener('click', function () { showTab(t); });
  });
  var search = document.getElementById('howto-search');
  if (search) search.addEventListener('input', function () { filterHowTo(search.value); });

  var hash = window.location.hash;
  if (hash === '#howto') {
    showTab('howto');
    var from = new URLSearchParams(window.location.search).get('from');
    var el = from !== null ? document.getElementById('howto-' + from) : null;
    if (el && el.classList.contains('howto-section')) {
      el.open = true;
      setTimeout(function () { el.scrollIntoView({ behavior: 'smooth', block: 'start' }); }, 100);
    }
  } else if (hash === '#resources') {
    showTab('resources');
  } else {
    showTab('features');
  }
})();
