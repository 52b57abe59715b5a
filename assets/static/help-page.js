// Help page: arriving with "#howto" and ?from=<guide id> opens that guide and scrolls to it.
(function () {
  if (window.location.hash !== '#howto') return;
  var from = new URLSearchParams(window.location.search).get('from');
  var el = from ? document.getElementById('howto-' + from) : null;
  if (!el) return;
  el.open = true;
  setTimeout(function () { el.scrollIntoView({ behavior: 'smooth', block: 'start' }); }, 100);
})();
