// The download page's operating-system tabs: the visitor's system is chosen at load (Linux, also
// Android, or Mac, also iPhone and iPad; else Windows); a tab's button shows its panel.
(function () {
  var active = 'px-4 py-2 -mb-px border-b-2 border-indigo-600 text-indigo-700 font-medium';
  var inactive = 'px-4 py-2 -mb-px border-b-2 border-transparent text-gray-600 hover:text-gray-900 font-medium';
  function shDLTab(name) {
    ['windows', 'linux', 'mac'].forEach(function (n) {
      var tab = document.getElementById('tab-' + n);
      var panel = document.getElementById('panel-' + n);
      if (tab) tab.className = n === name ? active : inactive;
      if (panel) panel.classList.toggle('hidden', n !== name);
    });
  }
  window.shDLTab = shDLTab;
  document.querySelectorAll('[data-sh-tab]').forEach(function (b) {
    b.addEventListener('click', function () { shDLTab(b.getAttribute('data-sh-tab')); });
  });
  var ua = navigator.userAgent.toLowerCase();
  shDLTab(ua.indexOf('linux') !== -1 ? 'linux' : ua.indexOf('mac') !== -1 ? 'mac' : 'windows');
})();
